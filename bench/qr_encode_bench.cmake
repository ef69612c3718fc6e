# The QR encoder benchmark compares CQR_Encode (from the SDK library) with libqrencode.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(qr_encode_bench PRIVATE orvelprintsdk PkgConfig::QRENCODE)
