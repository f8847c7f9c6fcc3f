# The key that signs program packages and the public key the installation trusts.
# MM_SIGNING_KEY names the maker's private Ed25519 key (PEM, made once with
# `signpackage keygen`); without it the build makes a key for tests in its own
# tree. The public key of whichever key signs goes to update-keys/ (next to the
# monitor in the build tree, and installed); MM_TRUSTED_KEYS adds more public
# keys, for example the next key while the maker changes keys.
set(MM_SIGNING_KEY "" CACHE FILEPATH "Private Ed25519 key (PEM) that signs program packages; empty: a key made for tests")
set(MM_TRUSTED_KEYS "" CACHE STRING "More public keys (PEM files) the installation trusts")

if(MM_SIGNING_KEY)
  set(mm_signing_key ${MM_SIGNING_KEY})
  set(mm_signing_key_ready ${MM_SIGNING_KEY})
else()
  set(mm_signing_key ${CMAKE_BINARY_DIR}/signing/test-signing-key.pem)
  set(mm_signing_key_ready ${CMAKE_BINARY_DIR}/signing/test-signing-key.made)
  if(MM_PACKAGE)
    message(WARNING "The .deb trusts a key made for tests: set MM_SIGNING_KEY to the maker's key")
  endif()
  # Made once per build tree: the command depends on signpackage being built
  # (through the generator expression), not on its file, so a relink never makes
  # a new key that the packages signed before would not verify against.
  add_custom_command(
    OUTPUT ${mm_signing_key_ready}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:signpackage> -DKEY=${mm_signing_key}
            -DSTAMP=${mm_signing_key_ready} -P ${CMAKE_CURRENT_LIST_DIR}/TestSigningKey.cmake
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/TestSigningKey.cmake
    COMMENT "Making the package signing key for tests, if there is none"
    VERBATIM)
endif()

set(mm_update_keys ${CMAKE_BINARY_DIR}/update-keys)
set(mm_trusted_key ${mm_update_keys}/maker.pem)
set(mm_key_files ${mm_trusted_key})
add_custom_command(
  OUTPUT ${mm_trusted_key}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:signpackage> public ${mm_signing_key} ${mm_trusted_key}
  DEPENDS signpackage ${mm_signing_key_ready}
  COMMENT "Writing the trusted public key"
  VERBATIM)
foreach(extra ${MM_TRUSTED_KEYS})
  get_filename_component(extra_name ${extra} NAME)
  add_custom_command(
    OUTPUT ${mm_update_keys}/${extra_name}
    COMMAND ${CMAKE_COMMAND} -E copy ${extra} ${mm_update_keys}/${extra_name}
    DEPENDS ${extra}
    VERBATIM)
  list(APPEND mm_key_files ${mm_update_keys}/${extra_name})
endforeach()
add_custom_target(update_keys ALL DEPENDS ${mm_key_files})
install(FILES ${mm_key_files} DESTINATION update-keys)

# mm_sign_package(<target> <package>): signs a package made at build time.
function(mm_sign_package output package)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:signpackage> sign ${mm_signing_key} ${package}
    DEPENDS signpackage ${package} ${mm_signing_key_ready}
    COMMENT "Signing ${package}"
    VERBATIM)
endfunction()
