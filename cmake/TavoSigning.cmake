# The maker's signature on the setup. TAVO_SIGNING_KEY names the private Ed25519 key (PEM) the
# build signs the setup with, TAVO_TRUSTED_KEYS the public keys compiled into the program,
# oldest first: each key's successor is the one after it. Without a signing key the build signs
# with the test key of tests/keys/ and trusts only that one; such a setup says so in its log.
# The maker's key never lies in the source tree.
set(TAVO_SIGNING_KEY "" CACHE FILEPATH
    "private Ed25519 key (PEM) the setup is signed with; empty: the test key of tests/keys/")
set(TAVO_TRUSTED_KEYS "" CACHE STRING
    "public keys (PEM files, ;-separated, oldest first) the setup trusts; needs TAVO_SIGNING_KEY")

set(TAVO_TEST_KEY_DIR ${PROJECT_SOURCE_DIR}/tests/keys)
if(TAVO_SIGNING_KEY)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${TAVO_SIGNING_KEY}" NORMALIZE key_in_tree)
    if(key_in_tree)
        message(FATAL_ERROR "TAVO_SIGNING_KEY lies in the source tree (${TAVO_SIGNING_KEY}): "
                            "the maker's key is kept outside the repository")
    endif()
    if(NOT TAVO_TRUSTED_KEYS)
        message(FATAL_ERROR "TAVO_SIGNING_KEY needs TAVO_TRUSTED_KEYS: the public keys the "
                            "setup trusts, the signing key's public part among them")
    endif()
    set(TAVO_SIGNING_KEY_FILE ${TAVO_SIGNING_KEY})
    set(TAVO_TRUSTED_KEY_FILES ${TAVO_TRUSTED_KEYS})
    set(TAVO_SIGNING_KEY_CONFIGURED true)
else()
    if(TAVO_TRUSTED_KEYS)
        message(FATAL_ERROR "TAVO_TRUSTED_KEYS without TAVO_SIGNING_KEY: the test key signs")
    endif()
    set(TAVO_SIGNING_KEY_FILE ${TAVO_TEST_KEY_DIR}/test-signing-key.pem)
    set(TAVO_TRUSTED_KEY_FILES ${TAVO_TEST_KEY_DIR}/test-signing-key.pub.pem)
    set(TAVO_SIGNING_KEY_CONFIGURED false)
endif()

# The trusted keys as C++ raw string literals; a private key is never compiled in.
set(TAVO_TRUSTED_KEY_LITERALS "")
foreach(file ${TAVO_TRUSTED_KEY_FILES})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "TAVO_TRUSTED_KEYS: no such file: ${file}")
    endif()
    file(READ ${file} pem)
    string(STRIP "${pem}" pem)
    if(NOT pem MATCHES "^-----BEGIN PUBLIC KEY-----[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----$")
        message(FATAL_ERROR "TAVO_TRUSTED_KEYS: not a public key in PEM form: ${file}")
    endif()
    string(APPEND TAVO_TRUSTED_KEY_LITERALS "    R\"pem(${pem}\n)pem\",\n")
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
endforeach()

# Adds the key list to a target's sources.
function(tavo_maker_keys target)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/maker_keys_list.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/maker_keys_list.cpp.in ${out} @ONLY)
    target_sources(${target} PRIVATE ${out})
endfunction()
