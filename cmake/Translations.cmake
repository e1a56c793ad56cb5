# The message catalogues: po/<lang>.po compiled by msgfmt into the build tree's locale folder
# (found there by a program run from the build) and installed under share/locale.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)
find_program(XGETTEXT_EXECUTABLE xgettext)
find_program(MSGCMP_EXECUTABLE msgcmp)

set(VARDELIN_BUILD_LOCALEDIR ${PROJECT_BINARY_DIR}/locale)
file(STRINGS ${PROJECT_SOURCE_DIR}/po/LINGUAS VARDELIN_LINGUAS REGEX "^[^#]")
set(_catalogues)
foreach(lang IN LISTS VARDELIN_LINGUAS)
  set(_mo ${VARDELIN_BUILD_LOCALEDIR}/${lang}/LC_MESSAGES/vardelin.mo)
  add_custom_command(OUTPUT ${_mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARDELIN_BUILD_LOCALEDIR}/${lang}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${_mo} ${PROJECT_SOURCE_DIR}/po/${lang}.po
    DEPENDS ${PROJECT_SOURCE_DIR}/po/${lang}.po
    COMMENT "Compiling the ${lang} message catalogue")
  list(APPEND _catalogues ${_mo})
  install(FILES ${_mo} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/${lang}/LC_MESSAGES)
endforeach()
add_custom_target(vardelin_catalogues ALL DEPENDS ${_catalogues})

# Where the program looks: beside its installed place, in the build tree, and the prefix's.
file(RELATIVE_PATH _locale_from_program ${CMAKE_INSTALL_PREFIX}/${VARDELIN_GAMESDIR}
     ${CMAKE_INSTALL_FULL_LOCALEDIR})
file(RELATIVE_PATH _locale_from_build_program ${PROJECT_BINARY_DIR}/game ${VARDELIN_BUILD_LOCALEDIR})
set(VARDELIN_LOCALE_DEFINITIONS
    VARDELIN_LOCALEDIR="${CMAKE_INSTALL_FULL_LOCALEDIR}"
    VARDELIN_LOCALE_FROM_PROGRAM="${_locale_from_program}"
    VARDELIN_LOCALE_FROM_BUILD_PROGRAM="${_locale_from_build_program}")
