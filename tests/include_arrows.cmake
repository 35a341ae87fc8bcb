# Fails when a room includes from a room its arrows do not reach: hosts -> host/common ->
# playback -> player, voice, synth -> chip (the register map the voice writes and the synth
# decodes); the tune image, authoring and the editor's core (editing, which edits source and
# builds it through authoring) beside them; outcome/ (the one way to say no) under all
# that have strings; the hosts never into one another. A room is a top folder, or one of host/'s; its subfolders belong to it,
# except in playback/, whose folders are floors with arrows of their own (below).
# Run with -DSOURCE_DIR=<tree to look at>.
set(allowed_chip chip)
set(allowed_player player voice chip)
set(allowed_voice voice player chip)
set(allowed_synth synth chip)
set(allowed_tune tune)
set(allowed_outcome outcome)
# A keyboard's bytes and a board's bytes: rooms of their own, under the hosts.
set(allowed_midi midi)
set(allowed_opl_link opl_link chip outcome)
set(allowed_authoring authoring player voice tune outcome)
set(allowed_editing editing authoring player outcome)
set(allowed_playback playback player voice synth chip tune outcome)
set(allowed_host/common host/common playback player voice synth chip tune authoring editing
    midi opl_link outcome)
set(allowed_host/native host/native host/common playback player voice synth chip tune authoring
    editing midi opl_link outcome)
set(allowed_host/web host/web host/common playback player voice synth chip tune authoring editing
    midi opl_link outcome)
set(allowed_host/dos host/dos player voice chip tune)
# Inside playback/ the floors, each including only from its own and those below it:
# timing/ and logs/ at the bottom; log_readers/ and exports/ on them; model/ and intake/ side by
# side above; view/ on top; resample/ apart. A new folder of playback/ is placed here first.
set(playback_floors timing logs log_readers exports model intake view resample)
set(allowed_playback/timing timing)
set(allowed_playback/logs logs)
set(allowed_playback/log_readers log_readers logs)
set(allowed_playback/exports exports timing logs)
set(allowed_playback/model model timing logs)
set(allowed_playback/intake intake timing logs log_readers)
set(allowed_playback/view view model intake timing logs log_readers)
set(allowed_playback/resample resample)
# Playback, the editor's core, the MIDI and link rooms and the common host layer are handed data and give data back, for
# the page as for the command line: terminals, devices, signals, the file system and shared
# libraries belong to the hosts that have them.
set(host_only_headers fstream filesystem csignal signal.h unistd.h fcntl.h termios.h dlfcn.h
                      poll.h pty.h dirent.h)

set(problems "")
foreach(room chip outcome player voice synth tune authoring editing midi opl_link playback
        host/common host/native host/web host/dos)
    file(GLOB_RECURSE files ${SOURCE_DIR}/${room}/*.h ${SOURCE_DIR}/${room}/*.cpp)
    foreach(file IN LISTS files)
        file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include")
        set(floor "")
        file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
        if(room STREQUAL "playback" AND relative MATCHES "^playback/([^/]+)/")
            set(floor ${CMAKE_MATCH_1})
            list(FIND playback_floors ${floor} index)
            if(index EQUAL -1)
                string(APPEND problems "${file}: playback/${floor} is on no floor of playback: place it in tests/include_arrows.cmake\n")
                set(floor "")
            endif()
        endif()
        foreach(line IN LISTS includes)
            if(line MATCHES "#[ \t]*include[ \t]*\"(host/[^/\"]+|[^/\"]+)/")
                list(FIND allowed_${room} ${CMAKE_MATCH_1} index)
                if(index EQUAL -1)
                    string(APPEND problems "${file}: ${room} may not include from ${CMAKE_MATCH_1}: ${line}\n")
                elseif(floor AND line MATCHES "#[ \t]*include[ \t]*\"playback/([^/\"]+)/")
                    list(FIND allowed_playback/${floor} ${CMAKE_MATCH_1} index)
                    if(index EQUAL -1)
                        string(APPEND problems "${file}: playback/${floor} may not include from playback/${CMAKE_MATCH_1}: ${line}\n")
                    endif()
                endif()
            elseif(line MATCHES "#[ \t]*include[ \t]*\"")
                string(APPEND problems "${file}: includes are named from the tree's root: ${line}\n")
            elseif((room STREQUAL "playback" OR room STREQUAL "editing" OR
                    room STREQUAL "host/common" OR room STREQUAL "midi" OR
                    room STREQUAL "opl_link") AND
                   line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
                set(header ${CMAKE_MATCH_1})
                list(FIND host_only_headers ${header} index)
                if(NOT index EQUAL -1 OR header MATCHES "^(sys|SDL2?)/|^(SDL|sndfile|soxr)")
                    string(APPEND problems "${file}: ${header} belongs to a host: ${line}\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()
if(NOT problems STREQUAL "")
    message(FATAL_ERROR "${problems}")
endif()
