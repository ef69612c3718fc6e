# The PDF417 benchmark runs our raster builder and zint (encode and draw into its bitmap).
find_library(ZINT_LIBRARY zint REQUIRED)
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
target_include_directories(pdf417_bench PRIVATE ${ZINT_INCLUDE_DIR})
target_link_libraries(pdf417_bench PRIVATE orvelprintdata1 ${ZINT_LIBRARY})
