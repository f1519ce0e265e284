package schedule.Nightly;

import com.vellora.core.*;

public class Nightly extends VLSchedule {
    private final UserInfo userInfo;
    private final DevLogger vllogger;

    public Nightly() {
        this.userInfo = new UserInfo();
        this.vllogger = new DevLogger(userInfo);
        // @SOURCE_CONTENT_START
        vllogger.devLogInfo("Nightly timer start");
        // TODO: implement schedule logic
        // @SOURCE_CONTENT_END
    }
}
