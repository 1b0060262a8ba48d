# Run as the patch step of the bundled libsndfile (cmake -DFILE=... -P):
# libsndfile makes each libmpg123 handle without the quiet flag, and
# libmpg123 then writes notes about damaged MP3 frames to standard error
# ("Note: Illegal Audio-MPEG-Header ..."), which the programs keep empty.
# The flag is added where libsndfile sets the handle's other flags; a run on
# a source that has it already changes nothing.
file(READ "${FILE}" text)
if(NOT text MATCHES "MPG123_QUIET")
  set(flags "MPG123_FORCE_FLOAT | MPG123_GAPLESS")
  string(FIND "${text}" "${flags}" at)
  if(at LESS 0)
    message(FATAL_ERROR "${FILE}: the flags of libmpg123's handle are not where they were")
  endif()
  string(REPLACE "${flags}" "${flags} | MPG123_QUIET" text "${text}")
  file(WRITE "${FILE}" "${text}")
endif()
