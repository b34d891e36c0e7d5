// The download layer's vocabulary in one include: priorities, errors, the result dictionary
// and callback, the parameter record, the task bases and the kinds' factory.
#pragma once

#include "net/BaseNetworkTask.h"
#include "net/DownloadTaskFactory.h"
#include "net/DownloadTaskParameters.h"
#include "net/HttpCallback.h"
#include "net/HttpErrors.h"
