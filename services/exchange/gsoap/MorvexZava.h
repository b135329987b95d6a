// Project-link contract: receiver identity, projects and their files.
//gsoap xMorvexZavaNS service name: MorvexZavaBinding
//gsoap xMorvexZavaNS service style: document
//gsoap xMorvexZavaNS service encoding: literal
//gsoap xMorvexZavaNS service namespace: urn:MorvexZava
//gsoap xMorvexZavaNS schema namespace: urn:MorvexZava
//gsoap xMorvexZavaNS schema elementForm: qualified
#import "stl.h"
typedef std::string xMorvexZavaNS__xProjectFilterType;
typedef std::string xMorvexZavaNS__xProjectNameType;
class xMorvexZavaNS__xReceiverInfoType { public:
  std::string Name 1; std::string Id 1; std::string Sn 1; std::string Code 1;
  std::string Organization 1; std::string Division 1; std::string Operator 1; };
class xMorvexZavaNS__xProjectItemType { public: std::string Name 1; std::string GUID 1; };
class xMorvexZavaNS__xProjectItemListType { public: std::vector<xMorvexZavaNS__xProjectItemType*> ProjectItems 0; };
class xMorvexZavaNS__xProjectFileType { public: std::string FilePath 1; ULONG64 FileSize 1; };
class xMorvexZavaNS__xProjectFileListType { public: std::vector<xMorvexZavaNS__xProjectFileType*> ProjectFiles 0; };
class xMorvexZavaNS__xStatusType { public: int Code 1; std::string Message 1; };
//gsoap xMorvexZavaNS service method-action: ReceiverInfo morvexlink?action=ReceiverInfo
int __xMorvexZavaNS__ReceiverInfo(std::string xMorvexZavaNS__xReceiverInfoRequest, xMorvexZavaNS__xReceiverInfoType &xMorvexZavaNS__xReceiverInfoResponse);
//gsoap xMorvexZavaNS service method-action: ProjectItemList morvexlink?action=ProjectItemList
int __xMorvexZavaNS__ProjectItemList(xMorvexZavaNS__xProjectFilterType xMorvexZavaNS__xProjectItemListRequest, xMorvexZavaNS__xProjectItemListType &xMorvexZavaNS__xProjectItemListResponse);
//gsoap xMorvexZavaNS service method-action: ProjectFileList morvexlink?action=ProjectFileList
int __xMorvexZavaNS__ProjectFileList(xMorvexZavaNS__xProjectNameType xMorvexZavaNS__xProjectFileListRequest, xMorvexZavaNS__xProjectFileListType &xMorvexZavaNS__xProjectFileListResponse);
