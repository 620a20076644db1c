// Recording search and replay.

class _tse__GetServiceCapabilities
{
  public:
};

class tse__Capabilities
{
  public:
  @ bool* MetadataSearch 0;
  @ bool* GeneralStartEvents 0;
  @ bool* NLSearch 0;
  @ bool* ImageSearch 0;
};

class _tse__GetServiceCapabilitiesResponse
{
  public:
    tse__Capabilities* Capabilities 1;
};

class _tse__GetRecordingSummary
{
  public:
};

class _tse__GetRecordingSummaryResponse
{
  public:
    tt__RecordingSummary* Summary 1;
};

class _tse__GetRecordingInformation
{
  public:
    tt__RecordingReference RecordingToken 1;
};

class _tse__GetRecordingInformationResponse
{
  public:
    tt__RecordingInformation* RecordingInformation 1;
};

class _tse__GetMediaAttributes
{
  public:
    std::vector<tt__RecordingReference> RecordingTokens 0;
    xsd__dateTime Time 1;
};

class _tse__GetMediaAttributesResponse
{
  public:
    std::vector<tt__MediaAttributes*> MediaAttributes 0;
};

class _tse__FindRecordings
{
  public:
    tt__SearchScope* Scope 1;
    int* MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};

class _tse__FindRecordingsResponse
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__GetRecordingSearchResults
{
  public:
    tt__JobToken SearchToken 1;
    int* MinResults 0;
    int* MaxResults 0;
    xsd__duration* WaitTime 0;
};

class _tse__GetRecordingSearchResultsResponse
{
  public:
    tt__FindRecordingResultList* ResultList 1;
};

class _tse__FindEvents
{
  public:
    xsd__dateTime StartPoint 1;
    xsd__dateTime* EndPoint 0;
    tt__SearchScope* Scope 1;
    tt__EventFilter* SearchFilter 1;
    bool IncludeStartState 1;
    int* MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};

class _tse__FindEventsResponse
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__GetEventSearchResults
{
  public:
    tt__JobToken SearchToken 1;
    int* MinResults 0;
    int* MaxResults 0;
    xsd__duration* WaitTime 0;
};

class _tse__GetEventSearchResultsResponse
{
  public:
    tt__FindEventResultList* ResultList 1;
};

class _tse__FindPTZPosition
{
  public:
    xsd__dateTime StartPoint 1;
    xsd__dateTime* EndPoint 0;
    tt__SearchScope* Scope 1;
    tt__PTZPositionFilter* SearchFilter 1;
    int* MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};

class _tse__FindPTZPositionResponse
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__GetPTZPositionSearchResults
{
  public:
    tt__JobToken SearchToken 1;
    int* MinResults 0;
    int* MaxResults 0;
    xsd__duration* WaitTime 0;
};

class _tse__GetPTZPositionSearchResultsResponse
{
  public:
    tt__FindPTZPositionResultList* ResultList 1;
};

class _tse__GetSearchState
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__GetSearchStateResponse
{
  public:
    enum tt__SearchState State 1;
};

class _tse__EndSearch
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__EndSearchResponse
{
  public:
    xsd__dateTime Endpoint 1;
};

class _tse__FindMetadata
{
  public:
    xsd__dateTime StartPoint 1;
    xsd__dateTime* EndPoint 0;
    tt__SearchScope* Scope 1;
    tt__MetadataFilter* MetadataFilter 1;
    int* MaxMatches 0;
    xsd__duration KeepAliveTime 1;
};

class _tse__FindMetadataResponse
{
  public:
    tt__JobToken SearchToken 1;
};

class _tse__GetMetadataSearchResults
{
  public:
    tt__JobToken SearchToken 1;
    int* MinResults 0;
    int* MaxResults 0;
    xsd__duration* WaitTime 0;
};

class _tse__GetMetadataSearchResultsResponse
{
  public:
    tt__FindMetadataResultList* ResultList 1;
};

class _trp__GetServiceCapabilities
{
  public:
};

class trp__Capabilities
{
  public:
  @ bool* ReversePlayback 0;
  @ tt__FloatList* SessionTimeoutRange 0;
  @ bool* RTP_USCORERTSP_USCORETCP 0;
  @ xsd__anyURI* RTSPWebSocketUri 0;
};

class _trp__GetServiceCapabilitiesResponse
{
  public:
    trp__Capabilities* Capabilities 1;
};

class _trp__GetReplayUri
{
  public:
    tt__StreamSetup* StreamSetup 1;
    tt__ReferenceToken RecordingToken 1;
};

class _trp__GetReplayUriResponse
{
  public:
    xsd__anyURI Uri 1;
};

class _trp__SetReplayConfiguration
{
  public:
    tt__ReplayConfiguration* Configuration 1;
};

class _trp__SetReplayConfigurationResponse
{
  public:
};

class _trp__GetReplayConfiguration
{
  public:
};

class _trp__GetReplayConfigurationResponse
{
  public:
    tt__ReplayConfiguration* Configuration 1;
};

//gsoap tse service name: SearchBinding
//gsoap tse service namespace: http://www.onvif.org/ver10/search/wsdl
//gsoap tse service style: document
//gsoap tse service encoding: literal
//gsoap tse schema namespace: http://www.onvif.org/ver10/search/wsdl
//gsoap tse schema elementForm: qualified
//gsoap tse schema attributeForm: unqualified

//gsoap tse service method-action: GetServiceCapabilities http://www.onvif.org/ver10/search/wsdl/GetServiceCapabilities
int __tse__GetServiceCapabilities(_tse__GetServiceCapabilities *tse__GetServiceCapabilities, _tse__GetServiceCapabilitiesResponse &tse__GetServiceCapabilitiesResponse);
//gsoap tse service method-action: GetRecordingSummary http://www.onvif.org/ver10/search/wsdl/GetRecordingSummary
int __tse__GetRecordingSummary(_tse__GetRecordingSummary *tse__GetRecordingSummary, _tse__GetRecordingSummaryResponse &tse__GetRecordingSummaryResponse);
//gsoap tse service method-action: GetRecordingInformation http://www.onvif.org/ver10/search/wsdl/GetRecordingInformation
int __tse__GetRecordingInformation(_tse__GetRecordingInformation *tse__GetRecordingInformation, _tse__GetRecordingInformationResponse &tse__GetRecordingInformationResponse);
//gsoap tse service method-action: GetMediaAttributes http://www.onvif.org/ver10/search/wsdl/GetMediaAttributes
int __tse__GetMediaAttributes(_tse__GetMediaAttributes *tse__GetMediaAttributes, _tse__GetMediaAttributesResponse &tse__GetMediaAttributesResponse);
//gsoap tse service method-action: FindRecordings http://www.onvif.org/ver10/search/wsdl/FindRecordings
int __tse__FindRecordings(_tse__FindRecordings *tse__FindRecordings, _tse__FindRecordingsResponse &tse__FindRecordingsResponse);
//gsoap tse service method-action: GetRecordingSearchResults http://www.onvif.org/ver10/search/wsdl/GetRecordingSearchResults
int __tse__GetRecordingSearchResults(_tse__GetRecordingSearchResults *tse__GetRecordingSearchResults, _tse__GetRecordingSearchResultsResponse &tse__GetRecordingSearchResultsResponse);
//gsoap tse service method-action: FindEvents http://www.onvif.org/ver10/search/wsdl/FindEvents
int __tse__FindEvents(_tse__FindEvents *tse__FindEvents, _tse__FindEventsResponse &tse__FindEventsResponse);
//gsoap tse service method-action: GetEventSearchResults http://www.onvif.org/ver10/search/wsdl/GetEventSearchResults
int __tse__GetEventSearchResults(_tse__GetEventSearchResults *tse__GetEventSearchResults, _tse__GetEventSearchResultsResponse &tse__GetEventSearchResultsResponse);
//gsoap tse service method-action: FindPTZPosition http://www.onvif.org/ver10/search/wsdl/FindPTZPosition
int __tse__FindPTZPosition(_tse__FindPTZPosition *tse__FindPTZPosition, _tse__FindPTZPositionResponse &tse__FindPTZPositionResponse);
//gsoap tse service method-action: GetPTZPositionSearchResults http://www.onvif.org/ver10/search/wsdl/GetPTZPositionSearchResults
int __tse__GetPTZPositionSearchResults(_tse__GetPTZPositionSearchResults *tse__GetPTZPositionSearchResults, _tse__GetPTZPositionSearchResultsResponse &tse__GetPTZPositionSearchResultsResponse);
//gsoap tse service method-action: GetSearchState http://www.onvif.org/ver10/search/wsdl/GetSearchState
int __tse__GetSearchState(_tse__GetSearchState *tse__GetSearchState, _tse__GetSearchStateResponse &tse__GetSearchStateResponse);
//gsoap tse service method-action: EndSearch http://www.onvif.org/ver10/search/wsdl/EndSearch
int __tse__EndSearch(_tse__EndSearch *tse__EndSearch, _tse__EndSearchResponse &tse__EndSearchResponse);
//gsoap tse service method-action: FindMetadata http://www.onvif.org/ver10/search/wsdl/FindMetadata
int __tse__FindMetadata(_tse__FindMetadata *tse__FindMetadata, _tse__FindMetadataResponse &tse__FindMetadataResponse);
//gsoap tse service method-action: GetMetadataSearchResults http://www.onvif.org/ver10/search/wsdl/GetMetadataSearchResults
int __tse__GetMetadataSearchResults(_tse__GetMetadataSearchResults *tse__GetMetadataSearchResults, _tse__GetMetadataSearchResultsResponse &tse__GetMetadataSearchResultsResponse);

//gsoap trp service name: ReplayBinding
//gsoap trp service namespace: http://www.onvif.org/ver10/replay/wsdl
//gsoap trp service style: document
//gsoap trp service encoding: literal
//gsoap trp schema namespace: http://www.onvif.org/ver10/replay/wsdl
//gsoap trp schema elementForm: qualified
//gsoap trp schema attributeForm: unqualified

//gsoap trp service method-action: GetServiceCapabilities http://www.onvif.org/ver10/replay/wsdl/GetServiceCapabilities
int __trp__GetServiceCapabilities(_trp__GetServiceCapabilities *trp__GetServiceCapabilities, _trp__GetServiceCapabilitiesResponse &trp__GetServiceCapabilitiesResponse);
//gsoap trp service method-action: GetReplayUri http://www.onvif.org/ver10/replay/wsdl/GetReplayUri
int __trp__GetReplayUri(_trp__GetReplayUri *trp__GetReplayUri, _trp__GetReplayUriResponse &trp__GetReplayUriResponse);
//gsoap trp service method-action: GetReplayConfiguration http://www.onvif.org/ver10/replay/wsdl/GetReplayConfiguration
int __trp__GetReplayConfiguration(_trp__GetReplayConfiguration *trp__GetReplayConfiguration, _trp__GetReplayConfigurationResponse &trp__GetReplayConfigurationResponse);
//gsoap trp service method-action: SetReplayConfiguration http://www.onvif.org/ver10/replay/wsdl/SetReplayConfiguration
int __trp__SetReplayConfiguration(_trp__SetReplayConfiguration *trp__SetReplayConfiguration, _trp__SetReplayConfigurationResponse &trp__SetReplayConfigurationResponse);
