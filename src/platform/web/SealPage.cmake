# The gathered page's last step, run as a script: the service worker from TEMPLATE with the list
# of FILES it keeps and a version made from their contents, then a .gz beside each file that
# compresses, for servers that send them as they are (web/serve.py).
#   cmake -DWEB_OUT=DIR -DFILES="NAME..." -DGZIP=gzip -DTEMPLATE=web/sw.js -P SealPage.cmake
separate_arguments(FILES)
set(sums "")
foreach(name ${FILES})
  file(SHA256 ${WEB_OUT}/${name} sum)
  string(APPEND sums "${sum}  ${name}\n")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 PAGE_VERSION)
list(JOIN FILES " " PAGE_FILES)
configure_file(${TEMPLATE} ${WEB_OUT}/sw.js @ONLY)

# PNG is compressed already. gzip gives its copy the file's time stamp (and -n keeps the stamp out
# of the bytes): a copy older than its file is stale.
foreach(name ${FILES} sw.js)
  if(name MATCHES "\\.png$")
    continue()
  endif()
  set(file ${WEB_OUT}/${name})
  if(NOT EXISTS ${file}.gz OR NOT ${file}.gz IS_NEWER_THAN ${file})
    execute_process(COMMAND ${GZIP} -9 -n -k -f ${file} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
