// The tests of spectacle jobs and contact-lens orders, the forms, the paths, the bulk-bill work table and the customer
// group's codes, for code that takes them together; each subject has its own header.
#pragma once

#include "practice/bulk_bill_table.h"
#include "practice/contact_lenses.h"
#include "practice/file_paths.h"
#include "practice/forms.h"
#include "practice/group_codes.h"
#include "practice/spectacle_jobs.h"
