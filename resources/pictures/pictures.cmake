# The game's pictures: picgen draws them from the sources in this folder (pixel grids,
# colours and numbers) and writes each as a packed DIB. The same run writes the cursors,
# the window icon and a contact sheet (art/contact-sheet.png in the build folder).
# Cached so that the install rules can find the icon files.
set(VARDELIN_ART_DIR ${PROJECT_BINARY_DIR}/art CACHE INTERNAL "picgen output folder")
set(VARDELIN_PICTURES
    BMP_MAGE1 BMP_MAGE2 BMP_MAGE3 BMP_MAGE4 BMP_MAGE5 BMP_MAGE6 BMP_MAGE7 BMP_MAGE8
    BMP_FLOOR BMP_WALL BMP_FIRE1 BMP_FIRE2 BMP_ICE BMP_UP BMP_DOWN BMP_LEFT BMP_RIGHT
    BMP_WONDER1 BMP_WONDER2 BMP_WONDER3 BMP_GOLDICE BMP_CRYSTAL1 BMP_CRYSTAL2
    BMP_TOWERBG1 BMP_TOWERBG2 BMP_TOWER1 BMP_TOWER2 BMP_SPRING BMP_CLOUD1 BMP_CLOUD2
    BMP_TOWERARROW BMP_TITLE BMP_TITLEF)
set(VARDELIN_CURSORS CUR_UP CUR_DOWN CUR_LEFT CUR_RIGHT)

set(_art_outputs ${VARDELIN_ART_DIR}/contact-sheet.png ${VARDELIN_ART_DIR}/icon/ICON_MAIN.dib
                 ${VARDELIN_ART_DIR}/icon/vardelin.svg)
foreach(side 16 32 48 64 128 256)
  list(APPEND _art_outputs ${VARDELIN_ART_DIR}/icon/vardelin-${side}.png)
endforeach()
foreach(name IN LISTS VARDELIN_PICTURES)
  list(APPEND _art_outputs ${VARDELIN_ART_DIR}/pictures/${name}.dib)
endforeach()
foreach(name IN LISTS VARDELIN_CURSORS)
  list(APPEND _art_outputs ${VARDELIN_ART_DIR}/cursors/${name}.cur)
endforeach()

file(GLOB _art_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.txt
     ${PROJECT_SOURCE_DIR}/resources/cursors/*.txt)
add_custom_command(
  OUTPUT ${_art_outputs}
  COMMAND picgen ${PROJECT_SOURCE_DIR}/resources ${VARDELIN_ART_DIR}
  DEPENDS picgen ${_art_sources}
  COMMENT "Drawing the pictures, cursors and icon"
  VERBATIM)
add_custom_target(vardelin_art DEPENDS ${_art_outputs})

foreach(name IN LISTS VARDELIN_PICTURES)
  vardelin_add_resource(NAME ${name} TYPE 2 FILE ${VARDELIN_ART_DIR}/pictures/${name}.dib
                        DEPENDS vardelin_art)
endforeach()
