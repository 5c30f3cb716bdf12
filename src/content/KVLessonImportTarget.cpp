/*
 * Gives the abstract import target an out-of-line virtual destructor.
 */
#include "KVLessonImportTarget.h"

KVLessonImportTarget::~KVLessonImportTarget() = default;
