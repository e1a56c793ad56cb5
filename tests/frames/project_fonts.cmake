# Points fontconfig at the faces of the project's own font packages (the fonts-* lines of
# deps/debian-packages.txt) and at no other: a machine's extra fonts (a fuller DejaVu, say)
# change which face draws a text, and with it the frames.
#   include() it with DEPS (the package list) and WORK (a folder of its own) set.
file(STRINGS "${DEPS}" package_lines REGEX "^fonts-")
set(font_files)
foreach(package IN LISTS package_lines)
  string(STRIP "${package}" package)
  execute_process(COMMAND dpkg-query -L "${package}" RESULT_VARIABLE status
                  OUTPUT_VARIABLE listed ERROR_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the font package ${package} (deps/debian-packages.txt) is not installed")
  endif()
  string(REPLACE "\n" ";" listed "${listed}")
  foreach(path IN LISTS listed)
    if(path MATCHES "\\.(ttf|otf|ttc)$" AND NOT IS_SYMLINK "${path}")
      list(APPEND font_files "${path}")
    endif()
  endforeach()
endforeach()
file(REMOVE_RECURSE "${WORK}/fonts" "${WORK}/fontcache")
file(MAKE_DIRECTORY "${WORK}/fonts" "${WORK}/fontcache")
foreach(path IN LISTS font_files)
  get_filename_component(name "${path}" NAME)
  file(CREATE_LINK "${path}" "${WORK}/fonts/${name}" SYMBOLIC)
endforeach()
file(WRITE "${WORK}/fonts.conf"
     "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
     "  <dir>${WORK}/fonts</dir>\n  <cachedir>${WORK}/fontcache</cachedir>\n"
     "  <include ignore_missing=\"yes\">/etc/fonts/conf.d</include>\n</fontconfig>\n")
set(ENV{FONTCONFIG_FILE} "${WORK}/fonts.conf")
