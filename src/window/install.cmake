# Where `cmake --install` puts the window program and its two data files.
# The program looks for config.ini beside itself as invoked and for logo.png
# beside its own executable (then in ../share/velloquin/), so a plain install
# puts both next to it, and the system's layout puts the logo in
# share/velloquin/ and no config.ini at all (cmake/install_layout.cmake); in a
# macOS application bundle both go to Contents/Resources. Outside a bundle,
# config.ini is installed with the command line (src/cli), which needs it too.

set(velloquin_resources ${PROJECT_SOURCE_DIR}/resources)

# A run from the build tree finds the logo beside the executable too.
configure_file(${velloquin_resources}/logo.png ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/logo.png COPYONLY)

if(APPLE)
  set(bundle_files ${velloquin_resources}/config.ini ${velloquin_resources}/logo.png)
  target_sources(VelloQuin PRIVATE ${bundle_files})
  set_source_files_properties(${bundle_files} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
  set_target_properties(VelloQuin PROPERTIES
    MACOSX_BUNDLE TRUE
    MACOSX_BUNDLE_INFO_PLIST ${velloquin_resources}/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME VelloQuin
    MACOSX_BUNDLE_GUI_IDENTIFIER org.velloquin.VelloQuin
    MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION})
  install(TARGETS VelloQuin BUNDLE DESTINATION .)
else()
  install(TARGETS VelloQuin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
  # The window's own files come only with the window program: a build of the
  # command line alone installs that alone (config.ini comes with it, see
  # src/cli). They are installed by one piece of code that first looks for
  # the built program.
  if(VELLOQUIN_SYSTEM_LAYOUT)
    # The menu starts the program found through PATH, as a system's own.
    set(VELLOQUIN_INSTALLED_PROGRAM VelloQuin)
    configure_file(${velloquin_resources}/velloquin.desktop.in ${CMAKE_CURRENT_BINARY_DIR}/velloquin.desktop @ONLY)
    set(desktop_entry "")
  else()
    # The desktop entry starts the installed program by its full path (the
    # prefix as given at install time), so that config.ini is found beside it
    # whatever the launcher's working directory.
    set(desktop_entry "
      set(VELLOQUIN_INSTALLED_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/VelloQuin\")
      configure_file(\"${velloquin_resources}/velloquin.desktop.in\"
                     \"${CMAKE_CURRENT_BINARY_DIR}/velloquin.desktop\" @ONLY)")
  endif()
  set(icons "")
  foreach(size 48 128 256)
    string(APPEND icons "
      file(INSTALL \"${velloquin_resources}/icons/velloquin-${size}.png\"
           DESTINATION \"\${datadir}/icons/hicolor/${size}x${size}/apps\" RENAME velloquin.png)")
  endforeach()
  install(CODE "
    if(NOT EXISTS \"$<TARGET_FILE:VelloQuin>\")
      message(STATUS \"Not built, so not installed: the window program VelloQuin and its files\")
    else()
      set(datadir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
      file(INSTALL \"${velloquin_resources}/logo.png\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${VELLOQUIN_DATA_INSTALL_DIR}\")
      ${desktop_entry}
      file(INSTALL \"${CMAKE_CURRENT_BINARY_DIR}/velloquin.desktop\" DESTINATION \"\${datadir}/applications\")
      ${icons}
    endif()")
endif()
