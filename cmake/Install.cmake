# Installs the game as a desktop program: executable, desktop entry, icons, metainfo, manual.
set(VARDELIN_GAMESDIR "games" CACHE STRING "Where the executable goes, relative to the prefix")
set(VARDELIN_APP_ID "io.github.vardelin.Vardelin")

install(TARGETS vardelin RUNTIME DESTINATION ${VARDELIN_GAMESDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/${VARDELIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/${VARDELIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/docs/vardelin.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The icon, drawn by picgen at build time, in the hicolor theme.
set(_icon_dir ${PROJECT_BINARY_DIR}/art/icon)
foreach(side 16 32 48 64 128 256)
  install(FILES ${_icon_dir}/vardelin-${side}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps
          RENAME ${VARDELIN_APP_ID}.png)
endforeach()
install(FILES ${_icon_dir}/vardelin.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${VARDELIN_APP_ID}.svg)
