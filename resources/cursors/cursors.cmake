# The board cursors (from cursors.txt) and the window icon; picgen draws them in the same
# run as the pictures (resources/pictures/pictures.cmake).
if(NOT TARGET vardelin_art)
  message(FATAL_ERROR "the cursors are drawn by the pictures' generator run")
endif()
foreach(name IN LISTS VARDELIN_CURSORS)
  vardelin_add_resource(NAME ${name} TYPE 1 FILE ${VARDELIN_ART_DIR}/cursors/${name}.cur
                        DEPENDS vardelin_art)
endforeach()
# A 64 x 64 32-bit picture with alpha for the window; the PNG and SVG files beside it in
# art/icon/ are for installing.
vardelin_add_resource(NAME ICON_MAIN TYPE 2 FILE ${VARDELIN_ART_DIR}/icon/ICON_MAIN.dib
                      DEPENDS vardelin_art)
