# The LZMA SDK's encoder and decoder, compiled from the sources that the system's
# lzma-dev package installs. The folder itself stays off the include path: callers
# include <lzma/LzmaEnc.h>.
set(ZEK_LZMA_DIR /usr/include/lzma)
foreach(f LzmaEnc.c LzmaDec.c LzFind.c)
  if(NOT EXISTS ${ZEK_LZMA_DIR}/${f})
    message(FATAL_ERROR "${ZEK_LZMA_DIR}/${f} is missing: install the lzma-dev package")
  endif()
endforeach()
add_library(zek_lzmasdk STATIC
  ${ZEK_LZMA_DIR}/LzmaEnc.c ${ZEK_LZMA_DIR}/LzmaDec.c ${ZEK_LZMA_DIR}/LzFind.c)
target_compile_definitions(zek_lzmasdk PUBLIC _7ZIP_ST)
# Third-party code: keep its warnings out of our build.
target_compile_options(zek_lzmasdk PRIVATE -w)
