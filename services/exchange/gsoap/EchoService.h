// Echo contract: one text sent, one text answered (document/literal, no wrapper).
//gsoap xEchoServiceNS service name: EchoServiceBinding
//gsoap xEchoServiceNS service style: document
//gsoap xEchoServiceNS service encoding: literal
//gsoap xEchoServiceNS service namespace: urn:EchoService
//gsoap xEchoServiceNS schema namespace: urn:EchoService
//gsoap xEchoServiceNS schema elementForm: qualified
#import "stl.h"
struct __xEchoServiceNS__EchoResponse { std::string xEchoServiceNS__xMessageText 1; };
//gsoap xEchoServiceNS service method-action: Echo echoservice?action=Echo
int __xEchoServiceNS__Echo(std::string xEchoServiceNS__xMessageText, struct __xEchoServiceNS__EchoResponse &response);
