# The music: each text score compiles to its pieces' Standard MIDI Files, embedded as "MIDI" data.
set(MUSIC_SRC ${CMAKE_CURRENT_SOURCE_DIR}/music)
set(MUSIC_OUT ${CMAKE_CURRENT_BINARY_DIR}/music)

# score file | its pieces, each piece:resource name
set(MUSIC_SCORES
  "title|title_intro:MIDI_TITLE,title_loop:MIDIL_TITLE"
  "floor1|floor1_intro:MIDI_1,floor1_loop:MIDIL_1"
  "floor2|floor2_intro:MIDI_2,floor2_loop:MIDIL_2"
  "floor3|floor3_intro:MIDI_3,floor3_loop:MIDIL_3"
  "floor4|floor4_intro:MIDI_4,floor4_loop:MIDIL_4"
  "floor5|floor5_intro:MIDI_5,floor5_loop:MIDIL_5"
  "floor6|floor6_intro:MIDI_6,floor6_loop:MIDIL_6"
  "floor7|floor7_intro:MIDI_7,floor7_loop:MIDIL_7"
  "floor8|floor8_intro:MIDI_8,floor8_loop:MIDIL_8"
  "lastfloor|lastfloor_intro:MIDI_LASTFLOOR,lastfloor_loop:MIDIL_LASTFLOOR"
  "tower|tower:MIDI_TOWER"
  "ending|ending:MIDI_ENDING")

set(MUSIC_FILES "")
foreach(entry IN LISTS MUSIC_SCORES)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 score)
  list(GET fields 1 pieces)
  string(REPLACE "," ";" pieces "${pieces}")
  set(outputs "")
  foreach(piece IN LISTS pieces)
    string(REPLACE ":" ";" pair "${piece}")
    list(GET pair 0 file)
    list(APPEND outputs ${MUSIC_OUT}/${file}.mid)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND scorec ${MUSIC_SRC}/${score}.score -d ${MUSIC_OUT}
    DEPENDS scorec ${MUSIC_SRC}/${score}.score
    COMMENT "Compiling the score ${score}"
    VERBATIM)
  list(APPEND MUSIC_FILES ${outputs})
endforeach()
add_custom_target(vardelin_music DEPENDS ${MUSIC_FILES})

foreach(entry IN LISTS MUSIC_SCORES)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 1 pieces)
  string(REPLACE "," ";" pieces "${pieces}")
  foreach(piece IN LISTS pieces)
    string(REPLACE ":" ";" pair "${piece}")
    list(GET pair 0 file)
    list(GET pair 1 name)
    vardelin_add_resource(NAME ${name} TYPE MIDI FILE ${MUSIC_OUT}/${file}.mid DEPENDS vardelin_music)
  endforeach()
endforeach()
