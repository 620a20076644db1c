// Everything of the driver plug-in interface in one include.
#pragma once

#include "AnalyticsBase.h"
#include "AsyncHandlers.h"
#include "DeviceChannels.h"
#include "DeviceContracts.h"
#include "DeviceRecords.h"
#include "DriverModule.h"
