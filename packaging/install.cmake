# The installed application (cmake --install, and cpack -G DEB over the same rules):
#   lib/quelvane/Quelvane.app/Contents/MacOS/quelvane   the bundle the updater replaces, with its
#   lib/quelvane/Quelvane.app/Contents/_CodeSignature/manifest   signed manifest
#   bin/quelvane                                         the launcher, a link into the bundle
#   share/applications/<identifier>.desktop, share/metainfo/<identifier>.metainfo.xml
#   share/icons/hicolor/<size>/apps/<identifier>.png
# The bundle is signed at install time with QV_SIGNING_KEY (the environment's, else the cache
# value): an Ed25519 private key in PEM form, kept out of the tree. Unsigned, the installation
# runs but takes no update.
set(QV_SIGNING_KEY "" CACHE FILEPATH "Ed25519 key (PEM) the installed bundle is signed with")
string(TIMESTAMP _qv_today "%Y-%m-%d" UTC)
set(QV_RELEASE_DATE "${_qv_today}" CACHE STRING "release date of this version in the AppStream metainfo")

set(QV_BUNDLE_DIR lib/quelvane/Quelvane.app)
# Nothing in the bundle may be changed by the group or others, whatever the umask: the signing
# refuses such a bundle, and the update check refuses to trust one.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS quelvane RUNTIME DESTINATION ${QV_BUNDLE_DIR}/Contents/MacOS)
install(CODE "
  set(_qv_key \"\$ENV{QV_SIGNING_KEY}\")
  if(NOT _qv_key)
    set(_qv_key \"${QV_SIGNING_KEY}\")
  endif()
  set(_qv_bundle \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${QV_BUNDLE_DIR}\")
  if(_qv_key)
    execute_process(COMMAND \"$<TARGET_FILE:quelvane-update-image>\" sign --key \"\${_qv_key}\"
                            --version \"${QV_APP_VERSION}\" \"\${_qv_bundle}\"
                    RESULT_VARIABLE _qv_signed)
    if(NOT _qv_signed EQUAL 0)
      message(FATAL_ERROR \"signing \${_qv_bundle} failed\")
    endif()
    message(STATUS \"Signed: \${_qv_bundle} (version ${QV_APP_VERSION})\")
  else()
    message(STATUS \"Not signed (no QV_SIGNING_KEY): \${_qv_bundle} takes no update\")
  endif()
")

# The launcher on the search path: a relative link, so the tree works under any prefix.
set(_qv_launcher ${CMAKE_BINARY_DIR}/packaging/quelvane)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK ../${QV_BUNDLE_DIR}/Contents/MacOS/quelvane ${_qv_launcher} SYMBOLIC)
install(FILES ${_qv_launcher} DESTINATION bin)

install(FILES packaging/${QV_APP_IDENTIFIER}.desktop DESTINATION share/applications)
configure_file(packaging/${QV_APP_IDENTIFIER}.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${QV_APP_IDENTIFIER}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QV_APP_IDENTIFIER}.metainfo.xml DESTINATION share/metainfo)
foreach(_qv_icon "32x32;32x32.png" "128x128;128x128.png" "256x256;128x128@2x.png")
  list(GET _qv_icon 0 _qv_size)
  list(GET _qv_icon 1 _qv_file)
  install(FILES icons/${_qv_file} DESTINATION share/icons/hicolor/${_qv_size}/apps
          RENAME ${QV_APP_IDENTIFIER}.png)
endforeach()

# cpack -G DEB (from the build folder): the same tree under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelvane)
set(CPACK_PACKAGE_VERSION ${QV_APP_VERSION})
set(CPACK_PACKAGE_VENDOR Quelvane)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Quelvane chat community")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)  # a stripped executable would no longer match its signed manifest
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quelvane <packages@quelvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the executable loads without linking it: the X platform plug-in and the keychain's Secret
# Service library (the engine's helper process comes with the libraries found by shlibdeps).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libsecret-1-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring")
include(CPack)
