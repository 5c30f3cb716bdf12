/*
 * Defines the application's single learning flag, off at program start.
 */
#include "KVLearningInProgress.h"

bool KVLearningInProgress::on = false;
