// Shared-storage contract: remote file store with MTOM attachments.
//gsoap xSharedStorageNS service name: SharedStorageBinding
//gsoap xSharedStorageNS service style: document
//gsoap xSharedStorageNS service encoding: literal
//gsoap xSharedStorageNS service namespace: urn:SharedStorage
//gsoap xSharedStorageNS schema namespace: urn:SharedStorage
//gsoap xSharedStorageNS schema elementForm: qualified
#import "stl.h"
#import "xop.h"
class xSharedStorageNS__xFileListParamType { public: std::string FilePath 1; std::string FileMask 1; };
class xSharedStorageNS__xFileItemType { public: std::string FileName 1; std::string FilePath 1; };
class xSharedStorageNS__xFileItemExtType : public xSharedStorageNS__xFileItemType { public: bool IsFolder 1; ULONG64 FileSize 1; };
class xSharedStorageNS__xFileListType { public: std::vector<xSharedStorageNS__xFileItemType*> FileItems 0; };
class xSharedStorageNS__xStatusType { public: int Code 1; std::string Message 1; };
class xSharedStorageNS__xFileLisResponseType { public:
  xSharedStorageNS__xStatusType *Status nullptr;
  xSharedStorageNS__xFileListType *FileList nullptr; };
class xSharedStorageNS__xFileAttachmentType { public: std::string FilePath 1; _xop__Include FileData 1; };
class xSharedStorageNS__xDownloadFileResponseType { public: xSharedStorageNS__xStatusType *Status nullptr; _xop__Include FileData 1; };
class xSharedStorageNS__xFileExchangeRequestType { public: std::string SourcePath 1; std::string DestinationPath 1; };
//gsoap xSharedStorageNS service method-action: FileList sharedstorage?action=FileList
int __xSharedStorageNS__FileList(xSharedStorageNS__xFileListParamType *xSharedStorageNS__xFileListRequest, xSharedStorageNS__xFileLisResponseType &xSharedStorageNS__xFileLisResponse);
//gsoap xSharedStorageNS service method-action: UploadFile sharedstorage?action=UploadFile
int __xSharedStorageNS__UploadFile(xSharedStorageNS__xFileAttachmentType *xSharedStorageNS__xUploadFileRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: DownloadFile sharedstorage?action=DownloadFile
int __xSharedStorageNS__DownloadFile(std::string xSharedStorageNS__xDownloadFileRequest, xSharedStorageNS__xDownloadFileResponseType &xSharedStorageNS__xDownloadFileResponse);
//gsoap xSharedStorageNS service method-action: DeleteFile sharedstorage?action=DeleteFile
int __xSharedStorageNS__DeleteFile(std::string xSharedStorageNS__xDeleteFileRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: CopyFile sharedstorage?action=CopyFile
int __xSharedStorageNS__CopyFile(xSharedStorageNS__xFileExchangeRequestType *xSharedStorageNS__xCopyFileRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: MoveFile sharedstorage?action=MoveFile
int __xSharedStorageNS__MoveFile(xSharedStorageNS__xFileExchangeRequestType *xSharedStorageNS__xMoveFileRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: CreateFolder sharedstorage?action=CreateFolder
int __xSharedStorageNS__CreateFolder(std::string xSharedStorageNS__xCreateFolderRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: DeleteFolder sharedstorage?action=DeleteFolder
int __xSharedStorageNS__DeleteFolder(std::string xSharedStorageNS__xDeleteFolderRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
//gsoap xSharedStorageNS service method-action: IsFileExists sharedstorage?action=IsFileExists
int __xSharedStorageNS__IsFileExists(std::string xSharedStorageNS__xIsFileExistsRequest, xSharedStorageNS__xStatusType &xSharedStorageNS__xStatus);
