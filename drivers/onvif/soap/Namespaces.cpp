// The process-wide namespace table: the runtime library refers to it by name.
#include "onvif.nsmap"
