// Analytics: the ver10 analytics modules and the ver20 rule engine.

class _tae__GetSupportedAnalyticsModules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _tae__GetSupportedAnalyticsModulesResponse
{
  public:
    tt__SupportedAnalyticsModules* SupportedAnalyticsModules 1;
};

class _tae__CreateAnalyticsModules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
    std::vector<tt__Config*> AnalyticsModule 1;
};

class _tae__CreateAnalyticsModulesResponse
{
  public:
};

class _tae__DeleteAnalyticsModules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
    std::vector<std::string> AnalyticsModuleName 1;
};

class _tae__DeleteAnalyticsModulesResponse
{
  public:
};

class _tae__GetAnalyticsModules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _tae__GetAnalyticsModulesResponse
{
  public:
    std::vector<tt__Config*> AnalyticsModule 0;
};

class _tae__ModifyAnalyticsModules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
    std::vector<tt__Config*> AnalyticsModule 1;
};

class _tae__ModifyAnalyticsModulesResponse
{
  public:
};

class _tan__GetSupportedRules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _tan__GetSupportedRulesResponse
{
  public:
    tt__SupportedRules* SupportedRules 1;
};

class _tan__GetRules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _tan__GetRulesResponse
{
  public:
    std::vector<tt__Config*> Rule 0;
};

class _tan__ModifyRules
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
    std::vector<tt__Config*> Rule 1;
};

class _tan__ModifyRulesResponse
{
  public:
};

//gsoap tae service name: AnalyticsModulesBinding
//gsoap tae service namespace: http://www.onvif.org/ver10/analytics/wsdl
//gsoap tae service style: document
//gsoap tae service encoding: literal
//gsoap tae schema namespace: http://www.onvif.org/ver10/analytics/wsdl
//gsoap tae schema elementForm: qualified
//gsoap tae schema attributeForm: unqualified

//gsoap tae service method-action: GetSupportedAnalyticsModules http://www.onvif.org/ver10/analytics/wsdl/GetSupportedAnalytics
int __tae__GetSupportedAnalyticsModules(_tae__GetSupportedAnalyticsModules *tae__GetSupportedAnalyticsModules, _tae__GetSupportedAnalyticsModulesResponse &tae__GetSupportedAnalyticsModulesResponse);
//gsoap tae service method-action: CreateAnalyticsModules http://www.onvif.org/ver10/analytics/wsdl/CreateAnalytics
int __tae__CreateAnalyticsModules(_tae__CreateAnalyticsModules *tae__CreateAnalyticsModules, _tae__CreateAnalyticsModulesResponse &tae__CreateAnalyticsModulesResponse);
//gsoap tae service method-action: DeleteAnalyticsModules http://www.onvif.org/ver10/analytics/wsdl/DeleteAnalytics
int __tae__DeleteAnalyticsModules(_tae__DeleteAnalyticsModules *tae__DeleteAnalyticsModules, _tae__DeleteAnalyticsModulesResponse &tae__DeleteAnalyticsModulesResponse);
//gsoap tae service method-action: GetAnalyticsModules http://www.onvif.org/ver10/analytics/wsdl/GetAnalytics
int __tae__GetAnalyticsModules(_tae__GetAnalyticsModules *tae__GetAnalyticsModules, _tae__GetAnalyticsModulesResponse &tae__GetAnalyticsModulesResponse);
//gsoap tae service method-action: ModifyAnalyticsModules http://www.onvif.org/ver10/analytics/wsdl/ModifyAnalytics
int __tae__ModifyAnalyticsModules(_tae__ModifyAnalyticsModules *tae__ModifyAnalyticsModules, _tae__ModifyAnalyticsModulesResponse &tae__ModifyAnalyticsModulesResponse);

//gsoap tan service name: RuleEngineBinding
//gsoap tan service namespace: http://www.onvif.org/ver20/analytics/wsdl
//gsoap tan service style: document
//gsoap tan service encoding: literal
//gsoap tan schema namespace: http://www.onvif.org/ver20/analytics/wsdl
//gsoap tan schema elementForm: qualified
//gsoap tan schema attributeForm: unqualified

//gsoap tan service method-action: GetSupportedRules http://www.onvif.org/ver20/analytics/wsdl/GetSupportedRules
int __tan__GetSupportedRules(_tan__GetSupportedRules *tan__GetSupportedRules, _tan__GetSupportedRulesResponse &tan__GetSupportedRulesResponse);
//gsoap tan service method-action: GetRules http://www.onvif.org/ver20/analytics/wsdl/GetRules
int __tan__GetRules(_tan__GetRules *tan__GetRules, _tan__GetRulesResponse &tan__GetRulesResponse);
//gsoap tan service method-action: ModifyRules http://www.onvif.org/ver20/analytics/wsdl/ModifyRules
int __tan__ModifyRules(_tan__ModifyRules *tan__ModifyRules, _tan__ModifyRulesResponse &tan__ModifyRulesResponse);
