# Compiles every player core source as the 16-bit DOS program does: freestanding, no exceptions,
# no RTTI, warnings as errors. Run with -DCOMPILER=... -DSOURCE_DIR=... -DOUTPUT_DIR=...
# -DSOURCES="a.cpp;b.cpp".
file(MAKE_DIRECTORY ${OUTPUT_DIR})

# The multilib headers would let <vector> and friends compile here; only the fixed-width integer
# headers exist for the DOS program, so nothing else may be included.
file(GLOB headers ${SOURCE_DIR}/player/*.h ${SOURCE_DIR}/voice/*.h ${SOURCE_DIR}/chip/*.h)
foreach(file IN LISTS SOURCES headers)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
    foreach(line IN LISTS includes)
        if(NOT line MATCHES "<(stdint|stddef)\\.h>")
            message(FATAL_ERROR "${file}: '${line}' is not available to the freestanding build")
        endif()
    endforeach()
endforeach()
foreach(source IN LISTS SOURCES)
    get_filename_component(name ${source} NAME_WE)
    execute_process(
        COMMAND ${COMPILER} -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti
                -fno-asynchronous-unwind-tables -std=c++17 -Wall -Wextra -Wpedantic -Wconversion
                -Werror -I${SOURCE_DIR} -c ${source} -o ${OUTPUT_DIR}/${name}.o
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${source} does not build for the 16-bit target")
    endif()
endforeach()
