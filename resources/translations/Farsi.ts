<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR">
<context>
    <name>MError</name>
    <message>
        <source>Retry</source>
        <translation>تلاش دوباره</translation>
    </message>
    <message>
        <source>Redownload</source>
        <translation>دانلود دوباره</translation>
    </message>
    <message>
        <source>Go to Exam</source>
        <translation>رفتن به آزمون</translation>
    </message>
    <message>
        <source>App DL</source>
        <translation>دانلود نسخه جدید</translation>
    </message>
    <message>
        <source>Err Help</source>
        <translation>راهنمای خطا</translation>
    </message>
    <message>
        <source>App UpNew.</source>
        <translation>نسخه جدید برنامه منتشر شده است.</translation>
    </message>
    <message>
        <source>App Aduio %1.</source>
        <translation>خطای %1 در پخش صدا.</translation>
    </message>
    <message>
        <source>App Exam.</source>
        <translation>شما آزمون پیش‌نیاز این بخش را نگذرانده‌اید.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>هنگام باز کردن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>File Read %1.</source>
        <translation>هنگام خواندن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>هنگام نوشتن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>File Space %1 &lt; %2.</source>
        <translation>دست‌کم %2 مگابایت از فضای درایو %1 را آزاد کنید.</translation>
    </message>
    <message>
        <source>App UpReq.</source>
        <translation>این نسخه از برنامه دیگر پشتیبانی نمی‌شود؛ لطفاً نسخه جدید را دانلود و نصب کنید.</translation>
    </message>
    <message>
        <source>DL Unknown.</source>
        <translation>این فایل هنوز توسط ناشر بارگذاری نشده یا از سرور حذف شده است.</translation>
    </message>
    <message>
        <source>DL UpReq.</source>
        <translation>برای پخش این فایل به نسخه جدیدتر برنامه نیاز است.</translation>
    </message>
    <message>
        <source>File Changed.</source>
        <translation>فایل این درس هنگام پخش چند بار روی سرور تغییر کرد. لطفاً کمی بعد دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>DL Incomplete.</source>
        <translation>بارگذاری این فایل هنوز کامل نشده است.</translation>
    </message>
    <message>
        <source>Unknown Error %1-%2.</source>
        <translation>خطای ناشناخته %1-%2 رخ داد.</translation>
    </message>
    <message>
        <source>App Play %1.</source>
        <translation>هنگام پخش فایل خطای %1 رخ داد.</translation>
    </message>
</context>
<context>
    <name>MExam</name>
    <message>
        <source>End Exam</source>
        <translation>پایان آزمون</translation>
    </message>
    <message>
        <source>Start Exam</source>
        <translation>شروع آزمون</translation>
    </message>
</context>
<context>
    <name>MLoad</name>
    <message>
        <source>Network Help</source>
        <translation>راهنمای شبکه</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>direction</source>
        <translation>rtl</translation>
    </message>
    <message>
        <source>Close APP</source>
        <translation>بستن برنامه</translation>
    </message>
    <message>
        <source>DbErr.</source>
        <translation>پایگاه داده برنامه باز نشد. لطفاً برنامه را دوباره اجرا کنید.</translation>
    </message>
    <message>
        <source>Error %1 while downloading from %2</source>
        <translation>خطای %1 هنگام دریافت از %2</translation>
    </message>
    <message>
        <source>Sound Lost.</source>
        <translation>خروجی صدا قطع شد. در انتظار بازگشت سیستم صدا…</translation>
    </message>
</context>
<context>
    <name>SCourses</name>
    <message>
        <source>Courses List</source>
        <translation>فهرست دوره‌ها</translation>
    </message>
    <message>
        <source>Scheduled Downloads</source>
        <translation>دانلودهای زمان‌بندی‌شده</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات</translation>
    </message>
</context>
<context>
    <name>SDownloads</name>
    <message>
        <source>Download List</source>
        <translation>فهرست دانلود</translation>
    </message>
    <message>
        <source>Reset Errors</source>
        <translation>بازنشانی خطاها</translation>
    </message>
    <message>
        <source>Pause/Download</source>
        <translation>توقف/دانلود</translation>
    </message>
    <message>
        <source>Downloads Help</source>
        <translation>راهنمای دانلود</translation>
    </message>
    <message>
        <source>Downloads Empty.</source>
        <translation>&lt;div&gt;هنوز هیچ فایلی به فهرست دانلود اضافه نشده است.&lt;/div&gt;&lt;div&gt;برای افزودن یک درس، در صفحه دوره روی آن راست‌کلیک کنید و &lt;b&gt;افزودن به فهرست دانلود&lt;/b&gt; را انتخاب کنید.&lt;/div&gt;</translation>
    </message>
    <message>
        <source>Downloads Off.</source>
        <translation>&lt;div&gt;دانلود زمان‌بندی‌شده غیرفعال است.&lt;/div&gt;&lt;div&gt;برای فعال کردن آن، ساعت شروع و پایان &lt;b&gt;دانلود شبانه&lt;/b&gt; را در تنظیمات مشخص کنید.&lt;/div&gt;</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>فضای کافی برای ذخیره فایل روی دیسک وجود نداشت.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>هنگام باز کردن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>هنگام نوشتن فایل خطای %1 رخ داد.</translation>
    </message>
</context>
<context>
    <name>SSettings</name>
    <message>
        <source>Keys</source>
        <translation>کلیدها</translation>
    </message>
    <message>
        <source>Default Keys</source>
        <translation>کلیدهای پیش‌فرض</translation>
    </message>
    <message>
        <source>The keys could not be stored.</source>
        <translation>کلیدها ذخیره نشدند.</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات</translation>
    </message>
    <message>
        <source>Settings Help</source>
        <translation>راهنمای تنظیمات</translation>
    </message>
    <message>
        <source>General Settings</source>
        <translation>تنظیمات عمومی</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>زبان</translation>
    </message>
    <message>
        <source>Continue Playback</source>
        <translation>ادامه پخش از آخرین موقعیت هنگام شروع ویدیو</translation>
    </message>
    <message>
        <source>Pause on Focus Lost</source>
        <translation>توقف و ادامه پخش با رفتن و بازگشت به پنجره برنامه</translation>
    </message>
    <message>
        <source>Night Download</source>
        <translation>دانلود شبانه</translation>
    </message>
    <message>
        <source>From</source>
        <translation>از ساعت</translation>
    </message>
    <message>
        <source>Till</source>
        <translation>تا ساعت</translation>
    </message>
    <message>
        <source>Dl Warn.</source>
        <translation>برنامه باید در این بازه زمانی باز باشد.</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>تنظیمات شبکه</translation>
    </message>
    <message>
        <source>Buffer</source>
        <translation>بافر</translation>
    </message>
    <message>
        <source>Download Low Complexity File</source>
        <translation>دانلود فایل با پیچیدگی کم</translation>
    </message>
    <message>
        <source>Video Settings</source>
        <translation>تنظیمات ویدیو</translation>
    </message>
    <message>
        <source>Applies when the player starts again.</source>
        <translation>با اجرای دوباره‌ی برنامه اعمال می‌شود.</translation>
    </message>
    <message>
        <source>Render Video Using GPU</source>
        <translation>نمایش ویدیو با پردازنده گرافیکی</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>کیفیت</translation>
    </message>
    <message>
        <source>High</source>
        <translation>بالا</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>متوسط</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>پایین</translation>
    </message>
    <message>
        <source>Audio Settings</source>
        <translation>تنظیمات صدا</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>خروجی</translation>
    </message>
    <message>
        <source>Sample Type</source>
        <translation>نوع نمونه</translation>
    </message>
    <message>
        <source>Sample Rate</source>
        <translation>نرخ نمونه‌برداری</translation>
    </message>
    <message>
        <source>Mono Audio</source>
        <translation>صدای تک‌کاناله</translation>
    </message>
    <message>
        <source>Amplify Audio</source>
        <translation>تقویت صدا</translation>
    </message>
    <message>
        <source>Even out loudness</source>
        <translation>یکسان‌سازی بلندی صدا</translation>
    </message>
    <message>
        <source>Skip silences</source>
        <translation>پرش از سکوت‌ها</translation>
    </message>
    <message>
        <source>Reset Database</source>
        <translation>بازنشانی پایگاه داده برنامه</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Reset Database?</source>
        <translation>بازنشانی برنامه همه دوره‌های ثبت‌شده را حذف می‌کند، اما فایل‌ها پاک نمی‌شوند. آیا از بازنشانی برنامه اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Language Change Restart.</source>
        <translation>تغییر زبان پس از اجرای دوباره برنامه اعمال می‌شود.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>بعداً</translation>
    </message>
    <message>
        <source>Restart</source>
        <translation>اجرای دوباره</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>زیرنویس</translation>
    </message>
    <message>
        <source>Show captions when a lesson has a track in my language</source>
        <translation>نمایش زیرنویس وقتی درس زیرنویسی به زبان من دارد</translation>
    </message>
    <message>
        <source>Text Size</source>
        <translation>اندازه متن</translation>
    </message>
    <message>
        <source>Small</source>
        <translation>کوچک</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>معمولی</translation>
    </message>
    <message>
        <source>Large</source>
        <translation>بزرگ</translation>
    </message>
    <message>
        <source>Largest</source>
        <translation>خیلی بزرگ</translation>
    </message>
    <message>
        <source>Background</source>
        <translation>پس‌زمینه</translation>
    </message>
    <message>
        <source>None</source>
        <translation>هیچ</translation>
    </message>
    <message>
        <source>Translucent Box</source>
        <translation>کادر نیمه‌شفاف</translation>
    </message>
    <message>
        <source>Opaque Box</source>
        <translation>کادر مات</translation>
    </message>
    <message>
        <source>Text Colour</source>
        <translation>رنگ متن</translation>
    </message>
    <message>
        <source>White</source>
        <translation>سفید</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>زرد</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>فیروزه‌ای</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>سبز</translation>
    </message>
</context>
<context>
    <name>WContent</name>
    <message>
        <source>Video</source>
        <translation>ویدیو</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>صوت</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>صفحه دانلود</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>آزمون</translation>
    </message>
    <message>
        <source>Text Page</source>
        <translation>صفحه متنی</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 دقیقه</translation>
    </message>
    <message>
        <source>Locked</source>
        <translation>قفل</translation>
    </message>
    <message>
        <source>, </source>
        <translation>، </translation>
    </message>
</context>
<context>
    <name>WCourse</name>
    <message>
        <source>Support Page</source>
        <translation>صفحه پشتیبانی بسته</translation>
    </message>
    <message>
        <source>Download Page</source>
        <translation>صفحه دانلود</translation>
    </message>
    <message>
        <source>Show Storage Location</source>
        <translation>نمایش محل ذخیره‌سازی</translation>
    </message>
    <message>
        <source>Change Storage Location</source>
        <translation>تغییر محل ذخیره‌سازی</translation>
    </message>
    <message>
        <source>Delete Files</source>
        <translation>حذف فایل‌ها</translation>
    </message>
    <message>
        <source>Delete Course</source>
        <translation>حذف دوره</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>کپی</translation>
    </message>
    <message>
        <source>Choose New Location</source>
        <translation>انتخاب محل جدید</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Delete %1 Files?</source>
        <translation>آیا از حذف فایل‌های %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Delete %1 Course?</source>
        <translation>حذف دوره، فایل‌های آن را پاک نمی‌کند. آیا از حذف %1 اطمینان دارید؟</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>ادامه</translation>
    </message>
    <message>
        <source>Export Notes</source>
        <translation>خروجی یادداشت‌ها</translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>مارک‌داون (*.md)</translation>
    </message>
    <message>
        <source>Delete Notes Too</source>
        <translation>یادداشت‌ها هم حذف شوند</translation>
    </message>
    <message>
        <source>Keep Notes</source>
        <translation>یادداشت‌ها بمانند</translation>
    </message>
    <message>
        <source>Delete %1 Course With %2 Notes?</source>
        <translation>حذف دوره، فایل‌های آن را پاک نمی‌کند. شما %2 یادداشت در %1 دارید: برای بازگشت دوره نگه داشته شوند یا آن‌ها هم حذف شوند؟</translation>
    </message>
    <message>
        <source>Notes Not Exported. %1</source>
        <translation>یادداشت‌ها نوشته نشدند. %1</translation>
    </message>
</context>
<context>
    <name>WDialog</name>
    <message>
        <source>Close</source>
        <translation>بستن</translation>
    </message>
</context>
<context>
    <name>WDownload</name>
    <message>
        <source>Delete</source>
        <translation>حذف از فهرست دانلود</translation>
    </message>
    <message>
        <source>File Space.</source>
        <translation>فضای کافی برای ذخیره فایل روی دیسک وجود نداشت.</translation>
    </message>
    <message>
        <source>File Open %1.</source>
        <translation>هنگام باز کردن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>File Write %1.</source>
        <translation>هنگام نوشتن فایل خطای %1 رخ داد.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>دوره این فایل دیگر در کتابخانه نیست.</translation>
    </message>
    <message>
        <source>File Version.</source>
        <translation>فایل روی دیسک با نسخه جدیدتری از برنامه ساخته شده است و دست‌نخورده می‌ماند.</translation>
    </message>
</context>
<context>
    <name>WFoot</name>
    <message>
        <source>Transcript</source>
        <translation>متن درس</translation>
    </message>
    <message>
        <source>Play/Pause</source>
        <translation>پخش/توقف</translation>
    </message>
    <message>
        <source>Open Sidebar</source>
        <translation>باز کردن نوار کناری</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>موقعیت پخش</translation>
    </message>
    <message>
        <source>Set Repeat Start</source>
        <translation>تعیین آغاز تکرار</translation>
    </message>
    <message>
        <source>Set Repeat End</source>
        <translation>تعیین پایان تکرار</translation>
    </message>
    <message>
        <source>Clear Repeat</source>
        <translation>لغو تکرار</translation>
    </message>
    <message>
        <source>Repeating %1 to %2</source>
        <translation>تکرار از %1 تا %2</translation>
    </message>
    <message>
        <source>Repeat from %1</source>
        <translation>تکرار از %1</translation>
    </message>
    <message>
        <source>Add Note</source>
        <translation>افزودن یادداشت (N)</translation>
    </message>
    <message>
        <source>Captions</source>
        <translation>زیرنویس</translation>
    </message>
</context>
<context>
    <name>WGain</name>
    <message>
        <source>Mute/Unmute</source>
        <translation>قطع/وصل صدا</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>بلندی صدا</translation>
    </message>
</context>
<context>
    <name>WHead</name>
    <message>
        <source>Always on Top</source>
        <translation>همیشه روی پنجره‌های دیگر</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>کوچک کردن</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>بزرگ کردن</translation>
    </message>
    <message>
        <source>Normalize</source>
        <translation>اندازه عادی</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>تمام‌صفحه</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>خروج</translation>
    </message>
</context>
<context>
    <name>WMain</name>
    <message>
        <source>Toggle Sidebar</source>
        <translation>نمایش یا پنهان کردن نوار کناری</translation>
    </message>
</context>
<context>
    <name>WMedia</name>
    <message>
        <source>Add to Download List</source>
        <translation>افزودن به فهرست دانلود</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>حذف فایل</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Delete %1 File?</source>
        <translation>آیا از حذف فایل‌های %1 اطمینان دارید؟</translation>
    </message>
</context>
<context>
    <name>WPane</name>
    <message>
        <source>Back to Courses</source>
        <translation>بازگشت به دوره‌ها</translation>
    </message>
</context>
<context>
    <name>WRate</name>
    <message>
        <source>Playback Speed</source>
        <translation>سرعت پخش</translation>
    </message>
</context>
<context>
    <name>WSPane</name>
    <message>
        <source>Search</source>
        <translation>جستجو</translation>
    </message>
    <message>
        <source>Close Search</source>
        <translation>بستن جستجو</translation>
    </message>
</context>
<context>
    <name>WSlider</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 از %2</translation>
    </message>
</context>
<context>
    <name>Win</name>
    <message>
        <source>Back, Forward mouse buttons</source>
        <translation>دکمه‌های عقب و جلوی ماوس</translation>
    </message>
    <message>
        <source>Download list</source>
        <translation>فهرست دریافت‌ها</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>تنظیمات</translation>
    </message>
    <message>
        <source>Course page</source>
        <translation>صفحه دوره</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>کلید Tab</translation>
    </message>
    <message>
        <source>Move to the next row or control</source>
        <translation>رفتن به ردیف یا کنترل بعدی</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>کلید Delete</translation>
    </message>
    <message>
        <source>Remove the download with the focus</source>
        <translation>حذف دریافتِ انتخاب‌شده</translation>
    </message>
    <message>
        <source>Up, Down</source>
        <translation>بالا، پایین</translation>
    </message>
    <message>
        <source>The row above or below</source>
        <translation>ردیف بالا یا پایین</translation>
    </message>
    <message>
        <source>Return, Enter</source>
        <translation>Return، Enter</translation>
    </message>
    <message>
        <source>Open the row, as a click does</source>
        <translation>باز کردن ردیف، مانند کلیک</translation>
    </message>
    <message>
        <source>Escape, Backspace</source>
        <translation>Escape، Backspace</translation>
    </message>
    <message>
        <source>Back to the previous page</source>
        <translation>بازگشت به صفحه قبل</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>کلید منو</translation>
    </message>
    <message>
        <source>The menu of the note with the focus</source>
        <translation>منوی یادداشتِ انتخاب‌شده</translation>
    </message>
    <message>
        <source>Exam</source>
        <translation>آزمون</translation>
    </message>
    <message>
        <source>Move to the next answer or button</source>
        <translation>رفتن به پاسخ یا دکمه بعدی</translation>
    </message>
    <message>
        <source>Space, Return, Enter</source>
        <translation>Space، Return، Enter</translation>
    </message>
    <message>
        <source>Press the button with the focus</source>
        <translation>فشردن دکمه انتخاب‌شده</translation>
    </message>
    <message>
        <source>Course Never Loaded.</source>
        <translation>این دوره هنوز بارگیری نشده است: برنامه نتوانست به سرور آن وصل شود. به شبکه وصل شوید و دوره را دوباره باز کنید.</translation>
    </message>
    <message>
        <source>Course Missing.</source>
        <translation>این دوره دیگر در کتابخانه نیست.</translation>
    </message>
    <message>
        <source>Reset APP</source>
        <translation>بازنشانی برنامه</translation>
    </message>
    <message>
        <source>DB Damaged %1.</source>
        <translation>فایل پایگاه داده‌ی کتابخانه آسیب دیده است. بازنشانی، برنامه را با کتابخانه‌ای خالی آغاز می‌کند؛ فایل قبلی با نام %1 نگه داشته می‌شود.</translation>
    </message>
    <message>
        <source>DB %1 Failed.</source>
        <translation>استفاده از پایگاه داده‌ی کتابخانه ممکن نشد (خطای %1). فایل آن سالم است.</translation>
    </message>
    <message>
        <source>Disk Full.</source>
        <translation>دیسک پر است: کمی فضا آزاد کنید.</translation>
    </message>
    <message>
        <source>Folder Locked %1.</source>
        <translation>در پوشه‌ی کتابخانه نمی‌توان نوشت: %1. اجازه‌ی نوشتن در آن را بدهید و دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>Nothing Lost.</source>
        <translation>چیزی از دست نرفته است: آنچه ذخیره نشد نگه داشته می‌شود و در فرصت بعدی ذخیره می‌شود.</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>تلاش دوباره</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>ادامه</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>بستن</translation>
    </message>
    <message>
        <source>Understand</source>
        <translation>متوجه شدم</translation>
    </message>
    <message>
        <source>Rate Computation.</source>
        <translation>افزایش سرعت پخش، بار پردازشی را به همان نسبت بالا می‌برد و در دستگاه‌هایی با پردازنده ضعیف ممکن است باعث وقفه در پخش شود.</translation>
    </message>
    <message>
        <source>Silences Skipped.</source>
        <translation>سکوت‌های این درس هنگام پخش رد می‌شوند (پرش از سکوت‌ها در تنظیمات). بخش‌های ردشده دیده‌شده به حساب می‌آیند.</translation>
    </message>
    <message>
        <source>Exam Active.</source>
        <translation>آزمون هنوز به پایان نرسیده است.</translation>
    </message>
    <message>
        <source>Sound Moved.</source>
        <translation>خروجی صدای انتخاب‌شده در دسترس نیست. پخش با خروجی پیش‌فرض ادامه دارد.</translation>
    </message>
    <message>
        <source>Player</source>
        <translation>پخش‌کننده</translation>
    </message>
    <message>
        <source>Note Not Saved.</source>
        <translation>یادداشت ذخیره نشد. متن آن:</translation>
    </message>
    <message>
        <source>Note at %1 in %2</source>
        <translation>یادداشت در %1 از %2</translation>
    </message>
    <message>
        <source>Note at %1</source>
        <translation>یادداشت در %1</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>خاموش</translation>
    </message>
    <message>
        <source>%1 (unavailable)</source>
        <translation>%1 (در دسترس نیست)</translation>
    </message>
    <message>
        <source>Captions Off</source>
        <translation>زیرنویس خاموش</translation>
    </message>
    <message>
        <source>Captions: %1</source>
        <translation>زیرنویس: %1</translation>
    </message>
</context>
<context>
    <name>MNote</name>
    <message>
        <source>Note</source>
        <translation>یادداشت</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Save Note</source>
        <translation>ذخیره یادداشت</translation>
    </message>
</context>
<context>
    <name>Notes</name>
    <message>
        <source>Lessons no longer in the course</source>
        <translation>درس‌هایی که دیگر در دوره نیستند</translation>
    </message>
</context>
<context>
    <name>SCourse</name>
    <message>
        <source>Search the captions of lessons not downloaded</source>
        <translation>جستجو در زیرنویس درس‌های دانلودنشده</translation>
    </message>
    <message>
        <source>No words found in the captions.</source>
        <translation>در زیرنویس‌ها چیزی یافت نشد.</translation>
    </message>
    <message>
        <source>In the captions: the first %1 of %2</source>
        <translation>در زیرنویس‌ها: %1 مورد اول از %2</translation>
    </message>
    <message>
        <source>In the captions: %1</source>
        <translation>در زیرنویس‌ها: %1</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>ادامه</translation>
    </message>
    <message>
        <source>Continue Where You Left Off</source>
        <translation>ادامه آخرین درسی که دیدید، از همان‌جا که رها کردید</translation>
    </message>
</context>
<context>
    <name>Watched</name>
    <message>
        <source>Watched</source>
        <translation>دیده شده</translation>
    </message>
    <message>
        <source>%1 % watched</source>
        <translation>%1 درصد دیده شده</translation>
    </message>
</context>
<context>
    <name>WNote</name>
    <message>
        <source>Note at %1: %2</source>
        <translation>یادداشت در %1: %2</translation>
    </message>
    <message>
        <source>Edit Note</source>
        <translation>ویرایش یادداشت</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>حذف یادداشت</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
    <message>
        <source>Delete Note %1?</source>
        <translation>یادداشت %1 حذف شود؟</translation>
    </message>
</context>
<context>
    <name>WSegment</name>
    <message>
        <source>%1 of %2 watched</source>
        <translation>%1 از %2 دیده شده</translation>
    </message>
</context>
<context>
    <name>WTranscript</name>
    <message>
        <source>Transcript</source>
        <translation>متن درس</translation>
    </message>
    <message>
        <source>Caption Track</source>
        <translation>زیرنویس</translation>
    </message>
    <message>
        <source>Find in Transcript</source>
        <translation>جستجو در متن درس</translation>
    </message>
    <message>
        <source>Follow</source>
        <translation>دنبال کردن</translation>
    </message>
    <message>
        <source>Follow the Lesson</source>
        <translation>دنبال کردن درس هنگام پخش</translation>
    </message>
    <message>
        <source>This lesson has no captions.</source>
        <translation>این درس زیرنویس ندارد.</translation>
    </message>
    <message>
        <source>Loading the captions...</source>
        <translation>در حال دریافت زیرنویس…</translation>
    </message>
    <message>
        <source>The captions of this lesson could not be read.</source>
        <translation>زیرنویس این درس خوانده نشد.</translation>
    </message>
    <message>
        <source>The captions of this lesson could not be fetched.</source>
        <translation>زیرنویس این درس دریافت نشد. دفعهٔ بعد که درس باز شود دوباره دریافت می‌شود.</translation>
    </message>
    <message>
        <source>Now Playing</source>
        <translation>در حال پخش</translation>
    </message>
    <message>
        <source>No Matches</source>
        <translation>یافت نشد</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 از %2</translation>
    </message>
</context>
<context>
    <name>WCaptionHit</name>
    <message>
        <source>%1 at %2: %3</source>
        <translation>%1 در %2: %3</translation>
    </message>
</context>
<context>
    <name>KeyMap</name>
    <message>
        <source>Play or pause</source>
        <translation>پخش یا مکث</translation>
    </message>
    <message>
        <source>10 seconds back</source>
        <translation>۱۰ ثانیه به عقب</translation>
    </message>
    <message>
        <source>10 seconds forward</source>
        <translation>۱۰ ثانیه به جلو</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>بلندتر</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>آهسته‌تر</translation>
    </message>
    <message>
        <source>Speed 0.1x slower</source>
        <translation>سرعت ۰٫۱ برابر کمتر</translation>
    </message>
    <message>
        <source>Speed 0.1x faster</source>
        <translation>سرعت ۰٫۱ برابر بیشتر</translation>
    </message>
    <message>
        <source>Speed back to 1.0x</source>
        <translation>بازگشت سرعت به ۱٫۰ برابر</translation>
    </message>
    <message>
        <source>Full screen on or off</source>
        <translation>تمام‌صفحه روشن یا خاموش</translation>
    </message>
    <message>
        <source>A-B repeat: start, end, clear</source>
        <translation>تکرار A-B: شروع، پایان، پاک کردن</translation>
    </message>
    <message>
        <source>Note at this moment</source>
        <translation>یادداشت در همین لحظه</translation>
    </message>
    <message>
        <source>Previous note</source>
        <translation>یادداشت قبلی</translation>
    </message>
    <message>
        <source>Next note</source>
        <translation>یادداشت بعدی</translation>
    </message>
    <message>
        <source>Previous chapter</source>
        <translation>فصل قبلی</translation>
    </message>
    <message>
        <source>Next chapter</source>
        <translation>فصل بعدی</translation>
    </message>
    <message>
        <source>Transcript on or off</source>
        <translation>متن گفتار روشن یا خاموش</translation>
    </message>
    <message>
        <source>Captions: off, then each track</source>
        <translation>زیرنویس: خاموش، سپس هر زبان به نوبت</translation>
    </message>
    <message>
        <source>Leave full screen; else clear the A-B repeat</source>
        <translation>خروج از تمام‌صفحه؛ وگرنه پاک کردن تکرار A-B</translation>
    </message>
    <message>
        <source>This list of keys</source>
        <translation>همین فهرست کلیدها</translation>
    </message>
    <message>
        <source>Press a key for %1.</source>
        <translation>برای «%1» یک کلید را فشار دهید.</translation>
    </message>
    <message>
        <source>%1 is a fixed key of the player and cannot be given to %2.</source>
        <translation>%1 از کلیدهای ثابت پخش‌کننده است و به «%2» داده نمی‌شود.</translation>
    </message>
    <message>
        <source>%1 is already the key of &quot;%2&quot;. Give that action another key first.</source>
        <translation>%1 هم‌اکنون کلید «%2» است. نخست به آن کار کلید دیگری بدهید.</translation>
    </message>
    <message>
        <source>The key could not be stored.</source>
        <translation>کلید ذخیره نشد.</translation>
    </message>
</context>
<context>
    <name>MKeys</name>
    <message>
        <source>Keys</source>
        <translation>کلیدها</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>کلید</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>کار</translation>
    </message>
</context>
</TS>
