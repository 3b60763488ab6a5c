// The program context with everything it holds: what most code needs is in runtime/context_core.h, which a file
// includes in place of this one when it touches neither the configuration object, nor the installation, nor the
// peers.
#pragma once

#include "platform/http.h"
#include "platform/sftp.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/installation.h"
