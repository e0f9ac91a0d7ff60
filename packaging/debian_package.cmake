# The Debian package, built by CPack from the system's layout
# (scripts/package.sh): its documentation files and its control fields.
# Depends is computed from the binaries by dpkg-shlibdeps.

# The package's version is the newest entry of changelog.Debian: the
# program's version and a Debian revision ("0.1.1-1").
set(debian_changelog ${CMAKE_CURRENT_SOURCE_DIR}/changelog.Debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian_changelog})
file(STRINGS ${debian_changelog} newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^velloquin \\(([^-]+)-([^)]+)\\) ")
  message(FATAL_ERROR "${debian_changelog}: the first line must read \"velloquin (VERSION-REVISION) ...\"")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${debian_changelog} begins with version ${CMAKE_MATCH_1}, the program is ${PROJECT_VERSION}: "
                      "add an entry for ${PROJECT_VERSION} (dch -v ${PROJECT_VERSION}-1)")
endif()
set(debian_revision ${CMAKE_MATCH_2})

set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/velloquin)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
  COMMAND gzip -9 -n -c ${debian_changelog} > ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz
  DEPENDS ${debian_changelog}
  COMMENT "Compressing changelog.Debian")
add_custom_target(velloquin-debian-changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz ${CMAKE_CURRENT_SOURCE_DIR}/copyright
        DESTINATION ${doc_dir})
install(FILES ${PROJECT_SOURCE_DIR}/resources/config.ini DESTINATION ${doc_dir} RENAME config.ini.example)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velloquin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${debian_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VelloQuin maintainers <maintainers@users.noreply.c-seed-993fcca4.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "summarize research papers into essays through chat-completion models")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"VelloQuin turns a research paper, a PDF file, into an essay of about 500
words: it reads the paper's text (scanned pages by OCR), has a cheap model
summarize each chunk of it and a stronger model rewrite the summaries into
one essay. It talks to the OpenAI Chat Completions API or any service that
speaks the same API, such as a local model server.

The package holds the window program, VelloQuin, and the command line,
velloquin-cli, which also summarizes folders of papers, checks the setup and
estimates a run's cost without sending anything.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OCR reads English pages with its data; the key may be kept in the keyring.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng, gnome-keyring")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)
include(CPack)
