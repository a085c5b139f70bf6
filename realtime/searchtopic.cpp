/*
 * Registers CSearchTopic for object archives under schema number 1.
 */
#include "realtime/searchtopic.h"

IMPLEMENT_SERIAL(CSearchTopic, CSearchTopicLayout, 1)
