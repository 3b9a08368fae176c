# The program installation, its links and login file, under a private root, from a setup
# file the test builds from the built product and client library.
tavo_gtest(program_install_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/program_install_test.cpp
    LIBS tavo_program_install tavo_removal)
target_compile_definitions(program_install_test PRIVATE
    TAVO_PRODUCT_BINARY="${TAVO_PRODUCT_FILE}"
    TAVO_LIBMYSQL="$<TARGET_FILE:tavo_libmysql>")
add_dependencies(program_install_test tavo_product_payload tavo_libmysql)
