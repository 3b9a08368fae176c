# cmake -DSOURCE_ROOT=<repo> -DCORE_SOURCES=<file> -P CheckCoreIncludes.cmake
# Fails when a source of a core library (one path a line in CORE_SOURCES), or a project header
# it includes directly or through other headers, includes a Qt header, a header of ui/ or
# forms/, a wizard frame or the main window.
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT OR NOT CORE_SOURCES)
    message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=DIR -DCORE_SOURCES=FILE -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
file(STRINGS ${CORE_SOURCES} pending)
if(NOT pending)
    message(FATAL_ERROR "${CORE_SOURCES} names no sources")
endif()

# What a core never includes: <Q...> and <qt...> headers, the wizard frames, the main window,
# and the headers of ui/ and forms/ except those of a core (a check without a window).
set(forbidden_system "^(Q|Qt|q[a-z]*\\.h$)")
set(forbidden_project "^(shell/mainform|[a-z_]+/frame_)")
set(qt_folders "^(ui|forms)/")
set(cores ${pending})

set(seen "")
set(faults "")
set(checked 0)
while(pending)
    list(POP_FRONT pending file)
    if(file IN_LIST seen)
        continue()
    endif()
    list(APPEND seen ${file})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown ${SOURCE_ROOT} ${file})
    foreach(line ${lines})
        if(line MATCHES "include[ \t]*<([^>]+)>")
            if(CMAKE_MATCH_1 MATCHES "${forbidden_system}")
                list(APPEND faults "${shown}: ${line}")
            endif()
        elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
            set(included ${CMAKE_MATCH_1})
            string(REGEX REPLACE "\\.h$" ".cpp" implementation ${SOURCE_ROOT}/${included})
            if(included MATCHES "${forbidden_project}" OR
               (included MATCHES "${qt_folders}" AND NOT implementation IN_LIST cores))
                list(APPEND faults "${shown}: ${line}")
            elseif(EXISTS ${SOURCE_ROOT}/${included})
                list(APPEND pending ${SOURCE_ROOT}/${included})
            endif()
        endif()
    endforeach()
endwhile()

if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Cores must stay without Qt and windows; these includes break that:\n  ${text}")
endif()
message(STATUS "${checked} files of the cores checked: no Qt, ui/, forms/, frame or main window")
