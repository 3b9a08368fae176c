# Root never works through what another account controls: install folders, the server
# folder, "Teil 2" and the per-user link folders, with a second uid as the other account.
tavo_gtest(install_safety_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/install_safety_test.cpp
    LIBS tavo_install_routines tavo_program_install)
target_compile_definitions(install_safety_test PRIVATE
    TAVO_PRODUCT_BINARY="${TAVO_PRODUCT_FILE}"
    TAVO_LIBMYSQL="$<TARGET_FILE:tavo_libmysql>")
add_dependencies(install_safety_test tavo_product_payload tavo_libmysql)
