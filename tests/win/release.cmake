# cmake -DSOURCE=... -DEXE=... -DWORK=... -P release.cmake
# Runs scripts/release into folders under WORK, never the project's own
# build/release.  Signed with a throwaway self-signed certificate, named by
# a path relative to the caller's folder: the signature must verify against
# that certificate, cover the program file as built, and fail once one byte
# of the signed file changes; a wrong password must fail and leave the zip
# already there as it was; every program file and DLL of the signed test
# kit must verify too.  Then twice unsigned: both zips, and both kits, must
# be the same bytes, their checksum files and the release page must hold
# their SHA-256, the zip must hold exactly the program file as built here,
# LICENSE.txt and README.txt, and the kit the same program file.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(SHA256 ${EXE} built)

# run_release(VAR FOLDER [ENV...]): scripts/release FOLDER, started in
# WORK with the environment given; VAR gets the zip's path, which its last
# line must be, and VAR_says what it printed besides.
function(run_release var folder)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} bash ${SOURCE}/scripts/release ${folder}
                  WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE failed)
  set(${var}_says "${errors}" PARENT_SCOPE)
  if(failed)
    set(${var} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "[^\n]+\n?$" zip "${output}")
  string(STRIP "${zip}" zip)
  if(NOT zip MATCHES "/veldrano-dice-[0-9.]+-win32\\.zip$" OR NOT EXISTS ${zip})
    message(FATAL_ERROR "the last line is not the zip's path: ${zip}")
  endif()
  set(${var} ${zip} PARENT_SCOPE)
endfunction()

# verify(FILE VAR): VAR is true when osslsigncode finds FILE's signature
# valid against the throwaway certificate; VAR_says is its report.
function(verify file var)
  execute_process(COMMAND osslsigncode verify -CAfile ${WORK}/cert.pem -in ${file}
                  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE failed)
  if(NOT failed AND report MATCHES "Signature verification: ok")
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
  set(${var}_says "${report}" PARENT_SCOPE)
endfunction()

# Signed, with a certificate made for this run alone.
file(MAKE_DIRECTORY ${WORK})
execute_process(
  COMMAND openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=VELDRANO Dice test signer"
          -addext extendedKeyUsage=codeSigning -keyout ${WORK}/key.pem -out ${WORK}/cert.pem
  OUTPUT_QUIET ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND openssl pkcs12 -export -inkey ${WORK}/key.pem -in ${WORK}/cert.pem -out ${WORK}/signer.p12
          -passout pass:throwaway
  COMMAND_ERROR_IS_FATAL ANY)
run_release(zip signed-out DICE_SIGN_PKCS12=signer.p12 DICE_SIGN_PASSWORD=throwaway)
if(NOT zip)
  message(FATAL_ERROR "scripts/release failed to sign:\n${zip_says}")
endif()
file(SHA256 ${zip} kept)
run_release(failed signed-out DICE_SIGN_PKCS12=signer.p12 DICE_SIGN_PASSWORD=wrong)
file(SHA256 ${zip} after)
if(failed OR NOT after STREQUAL kept)
  message(FATAL_ERROR "a wrong password did not fail, or changed the zip already there:\n${failed_says}")
endif()
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK}/signed)
set(signed ${WORK}/signed/veldrano-dice.exe)
verify(${signed} valid)
if(NOT valid)
  message(FATAL_ERROR "the signed program file does not verify against its certificate:\n${valid_says}")
endif()
# The signature covers the file as built: without it, the same bytes.
execute_process(COMMAND osslsigncode remove-signature -in ${signed} -out ${WORK}/unsigned.exe
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(SHA256 ${WORK}/unsigned.exe unsigned)
if(NOT unsigned STREQUAL built)
  message(FATAL_ERROR "the signed program file is not ${EXE} with a signature added")
endif()
# One byte of the code changed after signing: the signature must fail.
execute_process(COMMAND bash -c [[b=$(od -An -tu1 -j1100 -N1 "$1") &&
  printf "\\$(printf %03o $((b ^ 1)))" | dd of="$1" bs=1 seek=1100 conv=notrunc status=none]] - ${signed}
  COMMAND_ERROR_IS_FATAL ANY)
verify(${signed} valid)
if(valid)
  message(FATAL_ERROR "a signed file changed by one byte still verifies:\n${valid_says}")
endif()
string(REPLACE "-win32.zip" "-win32-tests.zip" kit ${zip})
file(ARCHIVE_EXTRACT INPUT ${kit} DESTINATION ${WORK}/signed-kit)
file(GLOB_RECURSE kit_programs ${WORK}/signed-kit/*.exe ${WORK}/signed-kit/*.dll)
list(LENGTH kit_programs kit_count)
if(kit_count LESS 8)
  message(FATAL_ERROR "the signed kit holds ${kit_count} program files and DLLs: ${kit_programs}")
endif()
foreach(program ${kit_programs})
  verify(${program} valid)
  if(NOT valid)
    message(FATAL_ERROR "the kit's ${program} does not verify:\n${valid_says}")
  endif()
endforeach()
message(STATUS "signed: verifies against its certificate, covers the file as built, fails once changed; "
               "the kit's ${kit_count} program files and DLLs verify")

foreach(n 1 2)
  run_release(zip out --unset=DICE_SIGN_PKCS12)
  if(NOT zip)
    message(FATAL_ERROR "scripts/release failed:\n${zip_says}")
  endif()
  file(SHA256 ${zip} hash${n})
  string(REPLACE "-win32.zip" "-win32-tests.zip" kit ${zip})
  file(SHA256 ${kit} kit_hash${n})
endforeach()
if(NOT zip_says MATCHES "release: the zips are unsigned")
  message(FATAL_ERROR "an unsigned release does not say so:\n${zip_says}")
endif()
if(NOT hash1 STREQUAL hash2 OR NOT kit_hash1 STREQUAL kit_hash2)
  message(FATAL_ERROR "two releases of the same commit differ: ${hash1} and ${hash2}, kits ${kit_hash1} and ${kit_hash2}")
endif()

get_filename_component(name ${zip} NAME)
get_filename_component(kit_name ${kit} NAME)
file(READ ${zip}.sha256 sums)
file(READ ${kit}.sha256 kit_sums)
if(NOT sums STREQUAL "${hash1}  ${name}\n" OR NOT kit_sums STREQUAL "${kit_hash1}  ${kit_name}\n")
  message(FATAL_ERROR "a .sha256 file does not match its zip: ${sums} ${kit_sums}")
endif()
string(REPLACE "-win32.zip" "-release-page.md" page ${zip})
file(READ ${page} page_text)
if(NOT page_text MATCHES "${hash1}" OR NOT page_text MATCHES "${kit_hash1}")
  message(FATAL_ERROR "the release page ${page} does not hold the SHA-256 ${hash1} and ${kit_hash1}")
endif()

file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK}/unpacked)
file(GLOB unpacked RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
list(SORT unpacked)
if(NOT unpacked STREQUAL "LICENSE.txt;README.txt;veldrano-dice.exe")
  message(FATAL_ERROR "the zip holds ${unpacked}")
endif()
file(SHA256 ${WORK}/unpacked/veldrano-dice.exe shipped)
if(NOT shipped STREQUAL built)
  message(FATAL_ERROR "the zip's program file differs from ${EXE}")
endif()
file(ARCHIVE_EXTRACT INPUT ${kit} DESTINATION ${WORK}/kit)
file(SHA256 ${WORK}/kit/veldrano-dice.exe in_kit)
if(NOT in_kit STREQUAL built)
  message(FATAL_ERROR "the kit's program file differs from ${EXE}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${name} and ${kit_name}: the same bytes twice, checksums match, the same program file")
