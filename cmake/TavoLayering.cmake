# The layers, checked when the build is configured. A library's folder tells its layer: gui/
# is the Qt layer, everything else (platform/ up to unattended/, the product's libraries but
# its own window) is a core. A core, the product and every test program without a window must
# not reach a Qt6:: target through what they link; a core and a test program outside
# tests/gui/ must not reach a library of gui/ either; and nothing may link itself back.
# tavo_check_layering runs once every target exists; the includes are checked by folder in
# cmake/CheckLayerIncludes.cmake.

set(TAVO_GUI_DIR ${PROJECT_SOURCE_DIR}/gui)
set(TAVO_TESTS_DIR ${PROJECT_SOURCE_DIR}/tests)

# Marks a test program without a window (tavo_gtest does it): it is checked like a core.
function(tavo_qt_free_program target)
    set_property(GLOBAL APPEND PROPERTY TAVO_QT_FREE_PROGRAMS ${target})
endfunction()

# Sets <out> to TRUE when the target was defined in <folder> or below it.
function(_tavo_defined_under target folder out)
    get_target_property(directory ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX folder "${directory}" NORMALIZE inside)
    set(${out} ${inside} PARENT_SCOPE)
endfunction()

# The link items of a target that are targets, with generator expressions and aliases
# resolved as far as linking goes.
function(_tavo_linked_targets target out)
    set(items "")
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(linked ${target} ${property})
        if(linked)
            list(APPEND items ${linked})
        endif()
    endforeach()
    set(targets "")
    foreach(item ${items})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT item MATCHES "^\\$<" AND TARGET "${item}")
            get_target_property(aliased "${item}" ALIASED_TARGET)
            if(aliased)
                set(item ${aliased})
            endif()
            list(APPEND targets ${item})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES targets)
    set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Walks the link closure of a target depth first. Sets <out> to the chain by which it
# reaches a Qt6:: target (mode QT) or a Qt6:: target or a library of gui/ (mode UP), or to
# empty; stops with an error on a cycle. Each target is walked once per mode and configure run.
function(_tavo_walk_links mode target stack out)
    get_property(walked GLOBAL PROPERTY "_TAVO_WALKED_${mode}_${target}" SET)
    if(walked)
        get_property(chain GLOBAL PROPERTY "_TAVO_WALKED_${mode}_${target}")
        set(${out} "${chain}" PARENT_SCOPE)
        return()
    endif()
    if(target IN_LIST stack)
        list(FIND stack ${target} at)
        list(SUBLIST stack ${at} -1 loop)
        list(APPEND loop ${target})
        list(JOIN loop " -> " loop)
        message(FATAL_ERROR "Layering: the libraries link in a cycle: ${loop}")
    endif()
    list(APPEND stack ${target})
    set(chain "")
    get_target_property(imported ${target} IMPORTED)
    if(target MATCHES "^Qt6::")
        set(chain ${target})
    elseif(NOT imported)
        if(mode STREQUAL "UP")
            _tavo_defined_under(${target} ${TAVO_GUI_DIR} in_gui)
        endif()
        if(in_gui)
            set(chain ${target})
        else()
            _tavo_linked_targets(${target} linked)
            foreach(next ${linked})
                _tavo_walk_links(${mode} ${next} "${stack}" next_chain)
                if(next_chain AND NOT chain)
                    set(chain "${target} -> ${next_chain}")
                endif()
            endforeach()
        endif()
    endif()
    set_property(GLOBAL PROPERTY "_TAVO_WALKED_${mode}_${target}" "${chain}")
    set(${out} "${chain}" PARENT_SCOPE)
endfunction()

# Every library target defined under a directory and its subdirectories.
function(_tavo_libraries_under directory out)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    set(libraries "")
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "_LIBRARY$")
            list(APPEND libraries ${target})
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        _tavo_libraries_under(${subdirectory} more)
        list(APPEND libraries ${more})
    endforeach()
    set(${out} "${libraries}" PARENT_SCOPE)
endfunction()

# tavo_check_layering(PRODUCT target WINDOW target...)
# Checks every core library, the product (whose own window alone may bring Qt) and the test
# programs without a window. The libraries of tests/ are checked through the programs that
# link them.
function(tavo_check_layering)
    cmake_parse_arguments(L "" "PRODUCT" "WINDOW" ${ARGN})
    _tavo_libraries_under(${PROJECT_SOURCE_DIR} libraries)
    foreach(library ${libraries})
        _tavo_defined_under(${library} ${TAVO_GUI_DIR} in_gui)
        _tavo_defined_under(${library} ${TAVO_TESTS_DIR} in_tests)
        if(in_gui OR in_tests OR library IN_LIST L_WINDOW)
            continue()
        endif()
        _tavo_walk_links(UP ${library} "" chain)
        if(chain)
            message(FATAL_ERROR "Layering: the core ${library} reaches the Qt layer: ${chain}. "
                                "Only the libraries of gui/ may use Qt or another of gui/.")
        endif()
    endforeach()

    _tavo_linked_targets(${L_PRODUCT} linked)
    foreach(next ${linked})
        if(next IN_LIST L_WINDOW OR next MATCHES "^Qt6::")
            continue()
        endif()
        _tavo_walk_links(UP ${next} "" chain)
        if(chain)
            message(FATAL_ERROR "Layering: the product ${L_PRODUCT} reaches the Qt layer other "
                                "than through its own window: ${chain}")
        endif()
    endforeach()

    get_property(programs GLOBAL PROPERTY TAVO_QT_FREE_PROGRAMS)
    foreach(program ${programs})
        _tavo_defined_under(${program} ${TAVO_TESTS_DIR}/gui gui_test)
        set(mode UP)
        if(gui_test)
            set(mode QT)
        endif()
        _tavo_walk_links(${mode} ${program} "" chain)
        if(chain)
            message(FATAL_ERROR "Layering: the test program ${program} has no window but reaches "
                                "the Qt layer: ${chain}")
        endif()
    endforeach()
endfunction()

# tavo_check_includes(): the includes of every source of the tree's folders are checked by
# cmake/CheckLayerIncludes.cmake as part of the build (a fault stops it) and by the test
# core_includes. The sources are looked up when the build is configured, as the test folders
# are.
function(tavo_check_includes)
    file(GLOB folders LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}
         ${PROJECT_SOURCE_DIR}/*)
    set(sources "")
    foreach(folder ${folders})
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} AND
           EXISTS ${PROJECT_SOURCE_DIR}/${folder}/CMakeLists.txt)
            file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR}
                 ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.h)
            list(APPEND sources ${found})
        endif()
    endforeach()
    list(SORT sources)
    list(JOIN sources "\n" text)
    set(list_file ${PROJECT_BINARY_DIR}/layer-sources.txt)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${text}\n" @ONLY)

    set(script ${PROJECT_SOURCE_DIR}/cmake/CheckLayerIncludes.cmake)
    set(command ${CMAKE_COMMAND} -DSOURCE_ROOT=${PROJECT_SOURCE_DIR} -DSOURCES=${list_file}
                -P ${script})
    list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
    set(stamp ${PROJECT_BINARY_DIR}/layer-includes.checked)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${command}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${script} ${list_file} ${paths}
        COMMENT "Checking the includes against the layers"
        VERBATIM)
    add_custom_target(tavo_layer_includes ALL DEPENDS ${stamp})
    if(TAVO_BUILD_TESTS)
        add_test(NAME core_includes COMMAND ${command})
        set_tests_properties(core_includes PROPERTIES LABELS unit)
    endif()
endfunction()
