# Copies the dashboard's files into the server's folder; the charting library
# must have been installed first.
foreach(file ${FILES})
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "${file} is missing: run scripts/dashboard-deps (make build runs it)")
  endif()
endforeach()
file(MAKE_DIRECTORY ${OUT})
file(COPY ${FILES} DESTINATION ${OUT})
# Newer than what they were made from, so that the build does not copy again.
foreach(file ${FILES})
  get_filename_component(name ${file} NAME)
  file(TOUCH ${OUT}/${name})
endforeach()
