#pragma once

#include <QList>
#include <QMap>
#include <QString>

class KVAnswerStatistics;
class KVCategory;
class KVConfig;
class KVFileCard;
class KVFilecardLearningMethod;
class KVFilecardStatistics;
class KVFilecardUserdata;
class KVFilecardUserdataNote;
class KVLearnSelection;
class KVLearningHistory;
class KVLesson;
class KVMedia;

// The list types that the REST client's operations and signals carry, under
// the names they are registered with for connections by signature.
using KVCategoryList = QList<KVCategory*>;
using KVLessonList = QList<KVLesson*>;
using KVFilecardList = QList<KVFileCard*>;
using KVFilecardUserdataList = QList<KVFilecardUserdata*>;
using KVFilecardUserdataNoteList = QList<KVFilecardUserdataNote*>;
using KVMediaList = QList<KVMedia*>;
using KVLearnselectionList = QList<KVLearnSelection*>;
using KVFilecardLearningMethodList = QList<KVFilecardLearningMethod*>;
using KVLearningHistoryList = QList<KVLearningHistory*>;
using KVFilecardStatisticList = QList<KVFilecardStatistics*>;
using KVConfigList = QList<KVConfig*>;
using KVAnswerStatisticsList = QList<KVAnswerStatistics*>;
// Per object type name, the deleted objects as (cloud id, last-modified ms).
using KVDeletedSyncObjectsMap = QMap<QString, QList<QList<qlonglong>>>;
