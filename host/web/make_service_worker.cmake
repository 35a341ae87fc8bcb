# cmake -DSITE=DIR -DTEMPLATE=FILE -P make_service_worker.cmake: writes DIR/sw.js from the
# template, with the list of the site's files and a version that is a hash of their names and
# contents, so that the browser takes each build whose files differ as a new service worker. The
# file is written only when it changes.
file(GLOB_RECURSE site_files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM site_files sw.js)
list(SORT site_files)
set(digests "")
set(SITE_FILES "")
foreach(site_file ${site_files})
    file(SHA256 ${SITE}/${site_file} digest)
    string(APPEND digests "${site_file} ${digest}\n")
    string(APPEND SITE_FILES "  './${site_file}',\n")
endforeach()
string(SHA256 SITE_VERSION "${digests}")
string(SUBSTRING ${SITE_VERSION} 0 16 SITE_VERSION)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
