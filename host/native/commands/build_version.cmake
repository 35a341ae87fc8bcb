# Run at every build (cmake -P): writes OUTPUT, a header with the version and the git revision
# the sources are at, "-dirty" when tracked files differ from it, and leaves the file alone when
# that has not changed, so that only what includes it is compiled again. Without git, or outside
# a checkout (a source archive), the revision is empty.
set(revision "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
        set(revision "")
    else()
        execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
                                --untracked-files=no
                        OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(NOT changes STREQUAL "")
            string(APPEND revision "-dirty")
        endif()
    endif()
endif()
set(text "// Made by build_version.cmake at build time.\n"
         "#define FMTUNE_VERSION \"${VERSION}\"\n"
         "#define FMTUNE_REVISION \"${revision}\"\n")
string(CONCAT text ${text})
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUTPUT} "${text}")
endif()
