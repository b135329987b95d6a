// Process-wide SOAP environment: the header and fault serializers that every
// contract module shares, with the WS-Addressing and WS-Discovery (2005/04)
// header blocks and operations, so that gSOAP's wsaapi and wsddapi plug-ins
// run on any context of this runtime.
#import "wsdd10.h"
