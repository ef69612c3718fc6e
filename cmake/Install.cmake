# The three libraries go side by side into one directory, with the headers,
# pkg-config files and a CMake package config. Each rule names its component (runtime,
# development, tools), which is also the Debian package it goes into.
install(TARGETS orvelprintsdk orvelprintdata1 monobmp
    EXPORT OrvelPrintSDKTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvelprint)
install(FILES sdk/include/orvelprintsdk.h printdata/include/orvelprintdata1.h
    imageconv/include/monobmp.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvelprint COMPONENT development)
# udev reads rules from <prefix>/lib/udev/rules.d only for the /usr prefix (never from a
# multiarch libdir); installs under /usr/local set this to /etc/udev/rules.d.
set(ORVEL_UDEV_RULES_DIR lib/udev/rules.d CACHE STRING
    "Where the udev rule for USB printer access is installed (relative to the prefix, or absolute)")
install(FILES packaging/60-orvelprint.rules DESTINATION ${ORVEL_UDEV_RULES_DIR} COMPONENT runtime)

# pkg-config files find the prefix from their own place, so an installed tree can move.
file(RELATIVE_PATH ORVEL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
foreach(pc orvelprintsdk orvelprintdata1 monobmp)
    configure_file(cmake/${pc}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endforeach()

include(CMakePackageConfigHelpers)
set(ORVEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OrvelPrintSDK)
install(EXPORT OrvelPrintSDKTargets NAMESPACE OrvelPrintSDK:: DESTINATION ${ORVEL_CMAKE_DIR}
    COMPONENT development)
configure_package_config_file(cmake/OrvelPrintSDKConfig.cmake.in
    ${CMAKE_BINARY_DIR}/OrvelPrintSDKConfig.cmake INSTALL_DESTINATION ${ORVEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvelPrintSDKConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrvelPrintSDKConfig.cmake
    ${CMAKE_BINARY_DIR}/OrvelPrintSDKConfigVersion.cmake DESTINATION ${ORVEL_CMAKE_DIR}
    COMPONENT development)

# The Python binding: plain modules (ctypes, no compiled code), where Debian's Python 3 looks.
set(ORVEL_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "Where the Python package orvelprint is installed (relative to the prefix, or absolute)")
install(DIRECTORY python/orvelprint DESTINATION ${ORVEL_PYTHON_DIR} COMPONENT python
    FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
# Its metadata, so that pip and importlib.metadata know the package.
configure_file(packaging/python-METADATA.in
    ${CMAKE_BINARY_DIR}/packaging/orvelprint-${PROJECT_VERSION}.dist-info/METADATA @ONLY)
file(WRITE ${CMAKE_BINARY_DIR}/packaging/orvelprint-${PROJECT_VERSION}.dist-info/INSTALLER "dpkg\n")
install(DIRECTORY ${CMAKE_BINARY_DIR}/packaging/orvelprint-${PROJECT_VERSION}.dist-info
    DESTINATION ${ORVEL_PYTHON_DIR} COMPONENT python)
