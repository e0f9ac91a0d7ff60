// The entry of velloquin-http.so: hands out the libcurl http_post linked in.

#include "http_module.h"

extern "C" __attribute__((visibility("default"))) velloquin::http_post_function velloquin_http_post_function() {
    return &velloquin::http_post;
}
