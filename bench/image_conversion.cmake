# The whole-process picture conversion benchmark: libmonobmp through a small command-line
# wrapper, side by side with ImageMagick, vips, Pillow and libjpeg-turbo's decoder alone.
add_executable(monobmp_convert ${CMAKE_CURRENT_SOURCE_DIR}/tools/monobmp_convert.cpp)
target_link_libraries(monobmp_convert PRIVATE monobmp)
add_dependencies(image_conversion_bench monobmp_convert)
target_compile_definitions(image_conversion_bench PRIVATE
    MONOBMP_CONVERT="$<TARGET_FILE:monobmp_convert>"
    PILLOW_SCRIPT="${CMAKE_CURRENT_SOURCE_DIR}/pillow_onebit.py")
