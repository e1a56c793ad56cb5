# Embeds compiled resources into the executable: each (name, type, file) becomes bytes
# linked into the program and a row of the table that dx's named data looks up.
#
#   vardelin_add_resource(NAME BMP_ICE TYPE 2 FILE ${out}/ice.bmp [DEPENDS target-or-file...])
#   vardelin_add_resource(NAME MIDI_1 TYPE MIDI FILE ${out}/1.mid)
#
# TYPE is a number (1 cursor, 2 bitmap, 10 raw data) or a type name ("MIDI").
# vardelin_generate_resources(target) makes an OBJECT library holding everything added.
define_property(GLOBAL PROPERTY VARDELIN_RESOURCES BRIEF_DOCS "name|type|file" FULL_DOCS "embedded resources")
define_property(GLOBAL PROPERTY VARDELIN_RESOURCE_DEPENDS BRIEF_DOCS "deps" FULL_DOCS "targets producing resources")

function(vardelin_add_resource)
  cmake_parse_arguments(R "" "NAME;TYPE;FILE" "DEPENDS" ${ARGN})
  if(NOT R_NAME OR NOT R_TYPE OR NOT R_FILE)
    message(FATAL_ERROR "vardelin_add_resource needs NAME, TYPE and FILE")
  endif()
  set_property(GLOBAL APPEND PROPERTY VARDELIN_RESOURCES "${R_NAME}|${R_TYPE}|${R_FILE}")
  if(R_DEPENDS)
    set_property(GLOBAL APPEND PROPERTY VARDELIN_RESOURCE_DEPENDS ${R_DEPENDS})
  endif()
endfunction()

function(vardelin_generate_resources target)
  get_property(items GLOBAL PROPERTY VARDELIN_RESOURCES)
  get_property(deps GLOBAL PROPERTY VARDELIN_RESOURCE_DEPENDS)
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${target}.S")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${target}_table.cpp")
  set(asm_text "/* Generated: the program's embedded resources. */\n.section .rodata\n")
  set(decls "")
  set(rows "")
  set(files "")
  set(i 0)
  foreach(item IN LISTS items)
    string(REPLACE "|" ";" parts "${item}")
    list(GET parts 0 name)
    list(GET parts 1 type)
    list(GET parts 2 file)
    list(APPEND files "${file}")
    string(APPEND asm_text ".balign 16\n.globl vardelin_res_${i}\nvardelin_res_${i}:\n.incbin \"${file}\"\n.globl vardelin_res_${i}_end\nvardelin_res_${i}_end:\n.byte 0\n")
    string(APPEND decls "extern \"C\" const unsigned char vardelin_res_${i}[];\nextern \"C\" const unsigned char vardelin_res_${i}_end[];\n")
    if(type MATCHES "^[0-9]+$")
      set(tnum ${type})
      set(tname "nullptr")
    else()
      set(tnum 0)
      set(tname "\"${type}\"")
    endif()
    string(APPEND rows "    {\"${name}\", ${tnum}, ${tname}, vardelin_res_${i}, static_cast<unsigned>(vardelin_res_${i}_end - vardelin_res_${i})},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm_text ".section .note.GNU-stack,\"\",@progbits\n")
  if(i EQUAL 0)
    set(rows "    {nullptr, 0, nullptr, nullptr, 0},\n")
  endif()
  file(GENERATE OUTPUT "${asm}" CONTENT "${asm_text}")
  file(GENERATE OUTPUT "${cpp}" CONTENT
"// Generated: the table of the program's embedded resources.
#include \"dx/data/resources.h\"
${decls}
namespace {
const dx::ResourceEntry entries[] = {
${rows}};
}
namespace dx {
extern const ResourceModule dxprogramresources = {entries, ${i}};
}
")
  add_library(${target} OBJECT "${asm}" "${cpp}")
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${files}")
  if(deps)
    add_dependencies(${target} ${deps})
  endif()
endfunction()
