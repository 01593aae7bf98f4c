<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MError</name>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Redownload</source>
        <translation>Redownload</translation>
    </message>
    <message>
        <source>Go to Exam</source>
        <translation>Go to Exam</translation>
    </message>
    <message>
        <source>App DL</source>
        <translation>Download New Version</translation>
    </message>
    <message>
        <source>Err Help</source>
        <translation>Error Help</translation>
    </message>
    <message>
        <source>App UpNew.</source>
        <translation>A new version of the app is available.</translation>
    </message>
    <message>
        <source>App Aduio %1.</source>
        <translation>Error%1 in playing audio.</translation>
    </message>
    <message>
        <source>App Exam.</source>
        <translation>You have not passed the prerequisite test for this part.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>Error %1 occured while openning the file.</translation>
    </message>
    <message>
        <source>File Read %1.</source>
        <translation>Error %1 occured while reading the file.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>Error %1 occured while writing the file.</translation>
    </message>
    <message>
        <source>File Space %1 &lt; %2.</source>
        <translation>Free up at least %2 MB of space on drive %1.</translation>
    </message>
    <message>
        <source>App UpReq.</source>
        <translation>This version of the app is no longer supported, please download and instal the new version.</translation>
    </message>
    <message>
        <source>DL Unknown.</source>
        <translation>This file is not uploaded or removed from the server by the publisher.</translation>
    </message>
    <message>
        <source>DL UpReq.</source>
        <translation>This file requires a newer version of the app to be played.</translation>
    </message>
    <message>
        <source>File Changed.</source>
        <translation>The lesson&apos;s file changed on the server several times while it played. Please try again in a while.</translation>
    </message>
    <message>
        <source>DL Incomplete.</source>
        <translation>This file is not completely uploaded yet.</translation>
    </message>
    <message>
        <source>Unknown Error %1-%2.</source>
        <translation>Unknown error %1-%2 occured.</translation>
    </message>
    <message>
        <source>App Play %1.</source>
        <translation>Error %1 occured while playing the file.</translation>
    </message>
</context>
<context>
    <name>MExam</name>
    <message>
        <source>End Exam</source>
        <translation>End exam</translation>
    </message>
    <message>
        <source>Start Exam</source>
        <translation>Start exam</translation>
    </message>
</context>
<context>
    <name>MLoad</name>
    <message>
        <source>Network Help</source>
        <translation>Network Help</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>direction</source>
        <translation>ltr</translation>
    </message>
    <message>
        <source>Close APP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DbErr.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error %1 while downloading from %2</source>
        <translation>Error %1 while downloading from %2</translation>
    </message>
    <message>
        <source>Sound Lost.</source>
        <translation>Sound output lost. Waiting for the sound system to come back…</translation>
    </message>
</context>
<context>
    <name>SCourses</name>
    <message>
        <source>Courses List</source>
        <translation>Courses List</translation>
    </message>
    <message>
        <source>Scheduled Downloads</source>
        <translation>Scheduled Downloads</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>SDownloads</name>
    <message>
        <source>Download List</source>
        <translation>Download List</translation>
    </message>
    <message>
        <source>Reset Errors</source>
        <translation>Reset Errors</translation>
    </message>
    <message>
        <source>Pause/Download</source>
        <translation>Pause/Download</translation>
    </message>
    <message>
        <source>Downloads Help</source>
        <translation>Download Help</translation>
    </message>
    <message>
        <source>Downloads Empty.</source>
        <translation>&lt;div&gt;No file has been added to the download list yet.&lt;/div&gt;&lt;div&gt;To add a lesson, right-click it on the course page and choose &lt;b&gt;Add to Download List&lt;/b&gt;.&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Downloads Off.</source>
        <translation>&lt;div&gt;Scheduled download is disabled.&lt;/div&gt;&lt;div&gt;To enable it, set the start and end times of &lt;b&gt;Night Download&lt;/b&gt; in the settings.&lt;/div&gt;</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>There was not enough disk space to save the file.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>Error %1 occurred while opening the file.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>Error %1 occurred while writing the file.</translation>
    </message>
</context>
<context>
    <name>SSettings</name>
    <message>
        <source>Keys</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Default Keys</source>
        <translation>Default Keys</translation>
    </message>
    <message>
        <source>The keys could not be stored.</source>
        <translation>The keys could not be stored.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Settings Help</source>
        <translation>Settings Help</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>General Settings</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Continue Playback</source>
        <translation>Continue Playback On Video Start</translation>
    </message>
    <message>
        <source>Pause on Focus Lost</source>
        <translation>Pause and Resume on Window Focus</translation>
    </message>
    <message>
        <source>Night Download</source>
        <translation>Night Download</translation>
    </message>
    <message>
        <source>From</source>
        <translation>From</translation>
    </message>
    <message>
        <source>Till</source>
        <translation>Till</translation>
    </message>
    <message>
        <source>Dl Warn.</source>
        <translation>Application must be open during this period.</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Network Settings</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>Buffer</translation>
    </message>
    <message>
        <source>Download Low Complexity File</source>
        <translation>Download Low Complexity File</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>Video Settings</translation>
    </message>
    <message>
        <source>Applies when the player starts again.</source>
        <translation>Applies when the player starts again.</translation>
    </message>
    <message>
        <source>Render Video Using GPU</source>
        <translation>Render Video Using GPU</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation>Audio Settings</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Output</translation>
    </message>
    <message>
        <source>Sample Type</source>
        <translation>Sample Type</translation>
    </message>
    <message>
        <source>Sample Rate</source>
        <translation>Sample Rate</translation>
    </message>
    <message>
        <source>Mono Audio</source>
        <translation>Mono Audio</translation>
    </message>
    <message>
        <source>Amplify Audio</source>
        <translation>Amplify Audio</translation>
    </message>
    <message>
        <source>Even out loudness</source>
        <translation>Even out loudness</translation>
    </message>
    <message>
        <source>Skip silences</source>
        <translation>Skip silences</translation>
    </message>
    <message>
        <source>Reset Database</source>
        <translation>Reset Application Database</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Reset Database?</source>
        <translation>Resetting the program deletes all registered courses, but it wont delete the files. Are you sure to reset the program?</translation>
    </message>
    <message>
        <source>Language Change Restart.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>Captions</translation>
    </message>
    <message>
        <source>Show captions when a lesson has a track in my language</source>
        <translation>Show captions when a lesson has a track in my language</translation>
    </message>
    <message>
        <source>Text Size</source>
        <translation>Text Size</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>Small</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>Large</translation>
    </message>
    <message>
        <source>Largest</source>
        <translation>Largest</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Translucent Box</source>
        <translation>Translucent Box</translation>
    </message>
    <message>
        <source>Opaque Box</source>
        <translation>Opaque Box</translation>
    </message>
    <message>
        <source>Text Colour</source>
        <translation>Text Colour</translation>
    </message>
    <message>
        <source>White</source>
        <translation>White</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
</context>
<context>
    <name>WContent</name>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>Download Page</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Exam</translation>
    </message>
    <message>
        <source>Text Page</source>
        <translation>Text Page</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>Locked</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>WCourse</name>
    <message>
        <source>Support Page</source>
        <translation>Package Support Page</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>Download Page</translation>
    </message>
    <message>
        <source>Show Storage Location</source>
        <translation>Show Storage Location</translation>
    </message>
    <message>
        <source>Change Storage Location</source>
        <translation>Change Storage Location</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>Delete Files</translation>
    </message>
    <message>
        <source>Delete Course</source>
        <translation>Delete Course</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Choose New Location</source>
        <translation>Choose New Location</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete %1 Files?</source>
        <translation>Are you sure you want to delete %1 files?</translation>
    </message>
    <message>
        <source>Delete %1 Course?</source>
        <translation>Deleting the course will not delete its files. Are you sure you want to delete %1?</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>Export Notes</translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>Markdown (*.md)</translation>
    </message>
    <message>
        <source>Delete Notes Too</source>
        <translation>Delete Notes Too</translation>
    </message>
    <message>
        <source>Keep Notes</source>
        <translation>Keep Notes</translation>
    </message>
    <message>
        <source>Delete %1 Course With %2 Notes?</source>
        <translation>Deleting the course will not delete its files. You have %2 notes in %1: keep them for when the course comes back, or delete them too?</translation>
    </message>
    <message>
        <source>Notes Not Exported. %1</source>
        <translation>The notes could not be written. %1</translation>
    </message>
</context>
<context>
    <name>WDialog</name>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>WDownload</name>
    <message>
        <source>Delete</source>
        <translation>Download Delete</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>There was not enough disk space to save the file.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>Error %1 occurred while opening the file.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>Error %1 occurred while writing the file.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>The course of this file is no longer in the library.</translation>
    </message>
    <message>
        <source>File Version.</source>
        <translation>The file on disk was made by a newer version of the program, so it is left as it is.</translation>
    </message>
</context>
<context>
    <name>WFoot</name>
    <message>
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Open Sidebar</source>
        <translation>Open Sidebar</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Set Repeat Start</source>
        <translation>Set Repeat Start</translation>
    </message>
    <message>
        <source>Set Repeat End</source>
        <translation>Set Repeat End</translation>
    </message>
    <message>
        <source>Clear Repeat</source>
        <translation>Clear Repeat</translation>
    </message>
    <message>
        <source>Repeating %1 to %2</source>
        <translation>Repeating %1 to %2</translation>
    </message>
    <message>
        <source>Repeat from %1</source>
        <translation>Repeat from %1</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>Add a Note (N)</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>Captions</translation>
    </message>
</context>
<context>
    <name>WGain</name>
    <message>
        <source>Mute/Unmute</source>
        <translation>Mute/Unmute</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>WHead</name>
    <message>
        <source>Always on Top</source>
        <translation>Always on Top</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Normalize</source>
        <translation>Normalize</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Full Screen</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
</context>
<context>
    <name>WMain</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>Toggle Sidebar</translation>
    </message>
</context>
<context>
    <name>WMedia</name>
    <message>
        <source>Add to Download List</source>
        <translation>Add to Download List</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Delete File</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete %1 File?</source>
        <translation>Are you sure you want to delete %1 files?</translation>
    </message>
</context>
<context>
    <name>WPane</name>
    <message>
        <source>Back to Courses</source>
        <translation>Back to Courses</translation>
    </message>
</context>
<context>
    <name>WRate</name>
    <message>
        <source>Playback Speed</source>
        <translation>Playback Speed</translation>
    </message>
</context>
<context>
    <name>WSPane</name>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Close Search</source>
        <translation>Close Search</translation>
    </message>
</context>
<context>
    <name>WSlider</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
</context>
<context>
    <name>Win</name>
    <message>
        <source>Back, Forward mouse buttons</source>
        <translation>Back, Forward mouse buttons</translation>
    </message>
    <message>
        <source>Download list</source>
        <translation>Download list</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Course page</source>
        <translation>Course page</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>Tab</translation>
    </message>
    <message>
        <source>Move to the next row or control</source>
        <translation>Move to the next row or control</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Remove the download with the focus</source>
        <translation>Remove the download with the focus</translation>
    </message>
    <message>
        <source>Up, Down</source>
        <translation>Up, Down</translation>
    </message>
    <message>
        <source>The row above or below</source>
        <translation>The row above or below</translation>
    </message>
    <message>
        <source>Return, Enter</source>
        <translation>Return, Enter</translation>
    </message>
    <message>
        <source>Open the row, as a click does</source>
        <translation>Open the row, as a click does</translation>
    </message>
    <message>
        <source>Escape, Backspace</source>
        <translation>Escape, Backspace</translation>
    </message>
    <message>
        <source>Back to the previous page</source>
        <translation>Back to the previous page</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>The menu of the note with the focus</source>
        <translation>The menu of the note with the focus</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>Exam</translation>
    </message>
    <message>
        <source>Move to the next answer or button</source>
        <translation>Move to the next answer or button</translation>
    </message>
    <message>
        <source>Space, Return, Enter</source>
        <translation>Space, Return, Enter</translation>
    </message>
    <message>
        <source>Press the button with the focus</source>
        <translation>Press the button with the focus</translation>
    </message>
    <message>
        <source>Course Never Loaded.</source>
        <translation>This course has not been loaded yet: the player could not reach its server. Connect to the network and open the course again.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>This course is no longer in the library.</translation>
    </message>
    <message>
        <source>Reset APP</source>
        <translation>Reset the Program</translation>
    </message>
    <message>
        <source>DB Damaged %1.</source>
        <translation>The library's database file is damaged. Resetting the program starts it with an empty library; the old file is kept as %1.</translation>
    </message>
    <message>
        <source>DB %1 Failed.</source>
        <translation>The library's database could not be used (error %1). Its file is sound.</translation>
    </message>
    <message>
        <source>Disk Full.</source>
        <translation>The disk is full: free some space.</translation>
    </message>
    <message>
        <source>Folder Locked %1.</source>
        <translation>The library's folder cannot be written: %1. Allow writing to it, then try again.</translation>
    </message>
    <message>
        <source>Nothing Lost.</source>
        <translation>Nothing is lost: what could not be stored is kept and stored at the next chance.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>Understand</translation>
    </message>
    <message>
        <source>Rate Computation.</source>
        <translation>Increasing the playback speed proportionally increases the processing load and in devices with a weak processor, it can cause an interruption in the playback.</translation>
    </message>
    <message>
        <source>Silences Skipped.</source>
        <translation>Silences of this lesson are skipped while it plays (Skip silences in the settings). The skipped parts count as watched.</translation>
    </message>
    <message>
        <source>Exam Active.</source>
        <translation>The exam is not over.</translation>
    </message>
    <message>
        <source>Sound Moved.</source>
        <translation>The chosen sound output is not available. Playing on the default output.</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Note Not Saved.</source>
        <translation>The note could not be saved. Its text:</translation>
    </message>
    <message>
        <source>Note at %1 in %2</source>
        <translation>Note at %1 in %2</translation>
    </message>
    <message>
        <source>Note at %1</source>
        <translation>Note at %1</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>%1 (unavailable)</source>
        <translation>%1 (unavailable)</translation>
    </message>
    <message>
        <source>Captions Off</source>
        <translation>Captions Off</translation>
    </message>
    <message>
        <source>Captions: %1</source>
        <translation>Captions: %1</translation>
    </message>
</context>
<context>
    <name>MNote</name>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Save Note</source>
        <translation>Save Note</translation>
    </message>
</context>
<context>
    <name>Notes</name>
    <message>
        <source>Lessons no longer in the course</source>
        <translation>Lessons no longer in the course</translation>
    </message>
</context>
<context>
    <name>SCourse</name>
    <message>
        <source>Search the captions of lessons not downloaded</source>
        <translation>Search the captions of lessons not downloaded</translation>
    </message>
    <message>
        <source>No words found in the captions.</source>
        <translation>No words found in the captions.</translation>
    </message>
    <message>
        <source>In the captions: the first %1 of %2</source>
        <translation>In the captions: the first %1 of %2</translation>
    </message>
    <message>
        <source>In the captions: %1</source>
        <translation>In the captions: %1</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Continue Where You Left Off</source>
        <translation>Continue the lesson you played last, where you left it</translation>
    </message>
</context>
<context>
    <name>Watched</name>
    <message>
        <source>Watched</source>
        <translation>Watched</translation>
    </message>
    <message>
        <source>%1 % watched</source>
        <translation>%1 % watched</translation>
    </message>
</context>
<context>
    <name>WNote</name>
    <message>
        <source>Note at %1: %2</source>
        <translation>Note at %1: %2</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>Edit Note</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>Delete Note</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Delete Note %1?</source>
        <translation>Delete the note at %1?</translation>
    </message>
</context>
<context>
    <name>WSegment</name>
    <message>
        <source>%1 of %2 watched</source>
        <translation>%1 of %2 watched</translation>
    </message>
</context>
<context>
    <name>WTranscript</name>
    <message>
        <source>Transcript</source>
        <translation>Transcript</translation>
    </message>
    <message>
        <source>Caption Track</source>
        <translation>Caption Track</translation>
    </message>
    <message>
        <source>Find in Transcript</source>
        <translation>Find in Transcript</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>Follow the Lesson</source>
        <translation>Follow the lesson as it plays</translation>
    </message>
    <message>
        <source>This lesson has no captions.</source>
        <translation>This lesson has no captions.</translation>
    </message>
    <message>
        <source>Loading the captions...</source>
        <translation>Loading the captions…</translation>
    </message>
    <message>
        <source>The captions of this lesson could not be read.</source>
        <translation>The captions of this lesson could not be read.</translation>
    </message>
    <message>
        <source>The captions of this lesson could not be fetched.</source>
        <translation>The captions of this lesson could not be fetched. They are fetched again when the lesson opens next time.</translation>
    </message>
    <message>
        <source>Now Playing</source>
        <translation>Now playing</translation>
    </message>
    <message>
        <source>No Matches</source>
        <translation>No matches</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 of %2</translation>
    </message>
</context>
<context>
    <name>WCaptionHit</name>
    <message>
        <source>%1 at %2: %3</source>
        <translation>%1 at %2: %3</translation>
    </message>
</context>
<context>
    <name>KeyMap</name>
    <message>
        <source>Play or pause</source>
        <translation>Play or pause</translation>
    </message>
    <message>
        <source>10 seconds back</source>
        <translation>10 seconds back</translation>
    </message>
    <message>
        <source>10 seconds forward</source>
        <translation>10 seconds forward</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>Speed 0.1x slower</source>
        <translation>Speed 0.1x slower</translation>
    </message>
    <message>
        <source>Speed 0.1x faster</source>
        <translation>Speed 0.1x faster</translation>
    </message>
    <message>
        <source>Speed back to 1.0x</source>
        <translation>Speed back to 1.0x</translation>
    </message>
    <message>
        <source>Full screen on or off</source>
        <translation>Full screen on or off</translation>
    </message>
    <message>
        <source>A-B repeat: start, end, clear</source>
        <translation>A-B repeat: start, end, clear</translation>
    </message>
    <message>
        <source>Note at this moment</source>
        <translation>Note at this moment</translation>
    </message>
    <message>
        <source>Previous note</source>
        <translation>Previous note</translation>
    </message>
    <message>
        <source>Next note</source>
        <translation>Next note</translation>
    </message>
    <message>
        <source>Previous chapter</source>
        <translation>Previous chapter</translation>
    </message>
    <message>
        <source>Next chapter</source>
        <translation>Next chapter</translation>
    </message>
    <message>
        <source>Transcript on or off</source>
        <translation>Transcript on or off</translation>
    </message>
    <message>
        <source>Captions: off, then each track</source>
        <translation>Captions: off, then each track</translation>
    </message>
    <message>
        <source>Leave full screen; else clear the A-B repeat</source>
        <translation>Leave full screen; else clear the A-B repeat</translation>
    </message>
    <message>
        <source>This list of keys</source>
        <translation>This list of keys</translation>
    </message>
    <message>
        <source>Press a key for %1.</source>
        <translation>Press a key for %1.</translation>
    </message>
    <message>
        <source>%1 is a fixed key of the player and cannot be given to %2.</source>
        <translation>%1 is a fixed key of the player and cannot be given to %2.</translation>
    </message>
    <message>
        <source>%1 is already the key of &quot;%2&quot;. Give that action another key first.</source>
        <translation>%1 is already the key of &quot;%2&quot;. Give that action another key first.</translation>
    </message>
    <message>
        <source>The key could not be stored.</source>
        <translation>The key could not be stored.</translation>
    </message>
</context>
<context>
    <name>MKeys</name>
    <message>
        <source>Keys</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
</context>
</TS>
