# Debian packages from the install rules, one per component (`cpack` in the build folder):
#   liborvelprintsdk      the three libraries side by side (the SDK opens the other two from
#                         its own folder by these file names) and the udev rule for USB printers
#   liborvelprintsdk-dev  headers, pkg-config files and the CMake package config
#   orvelprint-tools      the virtual printer and orvel-print
#   printer-driver-orvel  the CUPS raster filter, backend and PPDs
#   python3-orvelprint    the Python binding (architecture-independent)
#   orvel-printer-app     the IPP Everywhere printer application, its service and man page
set(ORVEL_PACKAGE_MAINTAINER "Orvel Print SDK developers <sdk@orvel.example>" CACHE STRING
    "Maintainer named in the Debian packages")

set(ORVEL_PACKAGE_NAME_runtime liborvelprintsdk)
set(ORVEL_PACKAGE_NAME_development liborvelprintsdk-dev)
set(ORVEL_PACKAGE_NAME_tools orvelprint-tools)
set(ORVEL_PACKAGE_NAME_cups printer-driver-orvel)
set(ORVEL_PACKAGE_NAME_python python3-orvelprint)
set(ORVEL_PACKAGE_NAME_printer_app orvel-printer-app)

# Every package carries the copyright file and the changelog (compressed, without a time
# stamp, as Debian wants it) in its own documentation folder.
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog
    @ONLY)
find_program(ORVEL_GZIP gzip REQUIRED)
set(ORVEL_MAN_PAGES ${PROJECT_SOURCE_DIR}/packaging/orvel-virtual-printer.1
    ${PROJECT_SOURCE_DIR}/packaging/orvel-print.1 ${PROJECT_SOURCE_DIR}/packaging/orvel-printer-app.1)
foreach(source ${CMAKE_BINARY_DIR}/packaging/changelog ${ORVEL_MAN_PAGES})
    get_filename_component(name ${source} NAME)
    execute_process(COMMAND ${ORVEL_GZIP} -9nc ${source}
        OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ORVEL_MAN_PAGES})
foreach(component runtime development tools cups python printer_app)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
        ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ORVEL_PACKAGE_NAME_${component}}
        COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvel-virtual-printer.1.gz
    ${CMAKE_BINARY_DIR}/packaging/orvel-print.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvelprintsdk)
set(CPACK_PACKAGE_VENDOR "Orvel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVEL_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development tools cups python printer_app)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORVEL_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SOURCE orvelprintsdk)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A package depends on the exact version of the packages its component depends on.
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

foreach(component runtime development tools cups python printer_app)
    string(TOUPPER ${component} upper)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${ORVEL_PACKAGE_NAME_${component}})
endforeach()
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CUPS_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PRINTER_APP_PACKAGE_SECTION net)
set(CPACK_COMPONENT_PRINTER_APP_DEPENDS runtime)
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvel-printer-app.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT printer_app)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/orvel-printer-app.service
    DESTINATION lib/systemd/system COMPONENT printer_app)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
# orvel-print and the CUPS backend link the SDK.
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_CUPS_DEPENDS runtime)
# The binding opens the SDK by its file name; pictures come from Pillow or NumPy, and preview
# runs the virtual printer.
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-pil, orvelprint-tools")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SUGGESTS "python3-numpy")
# CUPS turns PDF, text and pictures into raster with cups-filters before our filter runs.
set(CPACK_DEBIAN_CUPS_PACKAGE_DEPENDS "cups-filters")
set(CPACK_DEBIAN_CUPS_PACKAGE_RECOMMENDS "cups")
# The virtual printer draws text with DejaVu Sans Mono; two-byte text needs a CJK font.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS fonts-dejavu-core)
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS
    "fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk")

# The libraries' folder is in the loader's cache through dpkg's ldconfig trigger; the
# maintainer scripts only tell udev about the rule (they replace CPack's ldconfig calls).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
    ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Descriptions: a summary line, then lines short enough for an 80-column terminal.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "ESC/POS thermal receipt printer SDK for Linux
liborvelprintsdk drives ESC/POS-style thermal receipt printers through a
flat C interface, over a serial port, a printer device file, USB or
Bluetooth RFCOMM: text, barcodes, QR, PDF417 and DataMatrix symbols,
pictures, cutting and status. liborvelprintdata1 builds the same command
bytes without a printer, and libmonobmp converts JPEG, PNG and BMP
pictures to 1-bit BMPs.
The package also holds a udev rule that gives the user at the seat and
the lp group access to the SDK's USB printers.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "ESC/POS thermal receipt printer SDK - development files
Headers, pkg-config files (orvelprintsdk, orvelprintdata1, monobmp) and
the CMake package config (find_package(OrvelPrintSDK)) for building
applications against liborvelprintsdk, liborvelprintdata1 and libmonobmp.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "ESC/POS thermal receipt printer SDK - tools
orvel-virtual-printer serves a pseudo-terminal that applications can open
as their printer, or reads a file of captured bytes, and draws what it
receives as an 80 mm receipt printer would: one PNG picture per receipt.
It answers status and identity requests and lists the byte sequences it
did not understand.
orvel-print prints text (UTF-8, in the printer's code pages), pictures,
barcodes and 2D symbols, raw bytes, cuts and feeds from the shell, and
reports the printer's status with an exit status scripts can test.")
set(CPACK_DEBIAN_CUPS_DESCRIPTION "CUPS driver for Orvel ESC/POS thermal receipt printers
A CUPS raster filter (rastertoorvel), PPDs for 58 mm and 80 mm receipt
printers at 203 dpi, and a backend (orvel) that reaches the printer over
USB, a serial port, Bluetooth or the network through liborvelprintsdk and
reports paper end, paper near end, cover open and cutter errors to CUPS
as printer state reasons. Options: cut per page or job, two cash drawers
before or after the job, extra feed, blank lines as feeds, blank tail
skipped.")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python binding of the Orvel ESC/POS receipt printer SDK
import orvelprint: a Printer object per printer (text, pictures from Pillow,
NumPy or files, QR, barcodes, PDF417, DataMatrix, cut, feed, cash drawer,
raw bytes and status), Receipt to build the same bytes without a printer,
and preview to draw them with the virtual printer. It calls
liborvelprintsdk through ctypes, so one package serves every Python 3.")

set(CPACK_DEBIAN_PRINTER_APP_DESCRIPTION "IPP Everywhere printer application for Orvel receipt printers
orvel-printer-app presents Orvel ESC/POS receipt printers of 58 and 80 mm
as IPP Everywhere printers, so phones, tablets and computers print to them
with no driver, with a web interface to add printers and set defaults.
It prints PWG and Apple raster, PNG, JPEG and raw ESC/POS over USB, the
network, serial ports and Bluetooth; options: cut per page or job, feeds,
two cash drawers, blank ends, dithering. Paper end, near end, cover open
and cutter errors show as printer state reasons.")

include(CPack)

# Builds the packages, unpacks them into a scratch root and builds an application against
# that root. A sanitizer or fuzzer build's libraries need their runtime, so plain builds only.
if(ORVEL_BUILD_TESTS AND NOT ORVEL_SANITIZE AND NOT ORVEL_TSAN AND NOT ORVEL_FUZZ)
    add_test(NAME Packaging.DebianPackages
        COMMAND bash ${PROJECT_SOURCE_DIR}/tests/packaging/package_check.sh
                ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION})
endif()
