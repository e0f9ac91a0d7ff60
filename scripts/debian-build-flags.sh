# Sourced by the build scripts: the compiler and linker flags of a Debian
# package build (dpkg-buildflags with all hardening on), exported as CXXFLAGS
# and LDFLAGS for a first configure of a build folder. Without dpkg-buildflags
# (not a Debian system) nothing changes.
if command -v dpkg-buildflags >/dev/null; then
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
  LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
  export CXXFLAGS LDFLAGS
fi
