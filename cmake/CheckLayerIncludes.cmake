# cmake -DSOURCE_ROOT=<repo> -DSOURCES=<file> -P CheckLayerIncludes.cmake
# Checks the includes of the sources named in SOURCES (one path a line, relative to
# SOURCE_ROOT) by their folders:
# - outside gui/, no file includes Qt (but the product's own window and its tests in product/)
#   or a header of gui/;
# - a file of the program's folders includes project headers of its own layer or below only,
#   in the order of LAYERS; within install/ and gui/ their folders are layers of their own.
# The tests, benchmarks and fuzzers may include any layer but gui/ (from outside tests/gui/).
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_ROOT OR NOT SOURCES)
    message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=DIR -DSOURCES=FILE -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
file(STRINGS ${SOURCES} files)
if(NOT files)
    message(FATAL_ERROR "${SOURCES} names no sources")
endif()

# Folder and layer, from the bottom up; a longer folder name is matched before a shorter one.
set(LAYERS
    platform=0 foundation=1 payload=2 db=2 services=2 setup=3 removal=4
    install=5 install/program=6 install/server=7 install/checks=8 install/run=8
    unattended=10 tools=10 product=10
    gui=11 gui/ui=11 gui/forms=12 gui/views=13 gui/wizard=14 gui/uninstall=14 gui/app=15)

# Sets <out> to the layer of a path, or to empty when it lies in no layer's folder.
function(layer_of path out)
    set(best "")
    set(best_length 0)
    foreach(entry ${LAYERS})
        string(REPLACE "=" ";" pair ${entry})
        list(GET pair 0 folder)
        list(GET pair 1 rank)
        string(LENGTH "${folder}" length)
        if(path MATCHES "^${folder}/" AND length GREATER best_length)
            set(best ${rank})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(faults "")
foreach(file ${files})
    file(STRINGS ${SOURCE_ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    layer_of(${file} own)
    set(in_gui FALSE)
    set(in_product FALSE)
    if(file MATCHES "(^|/)gui/")
        set(in_gui TRUE)
    elseif(file MATCHES "(^|/)product/")
        set(in_product TRUE)
    endif()
    foreach(line ${lines})
        if(line MATCHES "include[ \t]*<([^>]+)>")
            if(NOT in_gui AND NOT in_product AND CMAKE_MATCH_1 MATCHES "^(Q|Qt|q[a-z]*\\.h$)")
                list(APPEND faults "${file}: ${line} (Qt outside gui/)")
            endif()
        elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
            set(included ${CMAKE_MATCH_1})
            if(NOT in_gui AND included MATCHES "^gui/")
                list(APPEND faults "${file}: ${line} (a header of gui/ outside it)")
                continue()
            endif()
            layer_of(${included} theirs)
            if(NOT own STREQUAL "" AND NOT theirs STREQUAL "" AND theirs GREATER own)
                list(APPEND faults "${file}: ${line} (a layer above)")
            endif()
        endif()
    endforeach()
endforeach()

list(LENGTH files checked)
if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "These includes reach up through the layers:\n  ${text}")
endif()
message(STATUS "${checked} files checked: no Qt or gui/ outside gui/, no include of a layer above")
