// The finders of patients, contact-lens orders and consults, the consult index, spectacle consults, lens codes and
// locations, for code that takes them together; each subject has its own header.
#pragma once

#include "practice/consult_index.h"
#include "practice/contact_lenses.h"
#include "practice/lens_codes.h"
#include "practice/locations.h"
#include "practice/patients.h"
#include "practice/spectacle_consults.h"
#include "practice/spectacle_jobs.h"
