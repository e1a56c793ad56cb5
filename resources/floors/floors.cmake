# The built-in floor set: tower.txt compiled by floorc into the "FLOORDATA" raw-data resource.
set(_floors_src ${CMAKE_CURRENT_LIST_DIR}/tower.txt)
set(_floors_out ${CMAKE_CURRENT_BINARY_DIR}/floors/tower.flr)
add_custom_command(
  OUTPUT ${_floors_out}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/floors
  COMMAND floorc compile ${_floors_src} ${_floors_out}
  DEPENDS floorc ${_floors_src}
  COMMENT "Compiling the built-in floor set"
  VERBATIM)
add_custom_target(vardelin_floors DEPENDS ${_floors_out})
vardelin_add_resource(NAME FLOORDATA TYPE 10 FILE ${_floors_out} DEPENDS vardelin_floors)
